#pragma once
// Satur_c: the voice's saturation. Bends its input through
//   y = (a / (|x| + b) + b) x,  a = sqrt ("Intense"), b = 1.001 - a,
// a gain of 1.001 at "Intense" 0 and a soft clip at +-1 at "Intense" 1; in
// between the small-signal gain is a / b + b and large inputs approach +-a.
// The curve is taken at note start (and on Update), not on a parameter
// change, so a new "Intense" sounds from the next note.
//
// Where the input and output are the same bus the curve replaces the samples
// in place; otherwise the result is added into the output (output policy).

#include <emmintrin.h>

#include <atomic>
#include <bit>
#include <cstdint>

#include "framework/OpaqueAddress.h"
#include "platform/os/Assert.h"
#include "variators/SampleHold4.h"
#include "variators/SaturParameters.h"
#include "variators/VariatorTone.h"

class Satur_c : public VariatorTone_c {
 public:
  Satur_c() = default;
  ~Satur_c() override = default;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  float GetControlValue(int32_t which) override;
  // In line (below): the voice calls it by name twice a piece, and its common
  // case is a few loads and a short loop, where the call and the checks the
  // caller has already made cost as much.
  void Process(int32_t frames) override;
  // Process of a piece the caller has found WholeGroups: the voice asks
  // once for its panner and saturations.
  void ProcessWhole(int32_t frames);
  // pair[0].ProcessWhole, then pair[1]'s, on their own buses: the voice's
  // two paths. Where both take the voice's piece, their samples go in one
  // loop.
  static void ProcessWholePair(Satur_c* pair, int32_t frames);
  // ProcessWholePair's other cases: one after the other. A write the pair
  // ended already is taken again alike (the same flags, the same pointer).
  // Out of line, so that the caller keeps no address for it.
  __attribute__((noinline)) static void ProcessWholeApart(Satur_c* pair, int32_t frames);
  // The base's work, then the voice's piece told anew.
  void SetBusA(InBuffer2_c* bus) override;
  void SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) override;
  void SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) override;
  // Any thread: the request raised, then the voice's piece given up until
  // the block that takes the request tells it anew.
  void Recalculate(int32_t reason, int32_t set, int32_t index) override;

  float GetA() const { return holdsBus_ ? 0.0f : place_.curve.a; }
  float GetB() const { return holdsBus_ ? kPlainB : place_.curve.b; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;

 private:
  // Every piece but the voice's common one (see Process); out of line, so
  // that the common one keeps a small frame.
  __attribute__((noinline)) void ProcessAny(int32_t frames);
  // One block through `curve`, mono or stereo as the input carries.
  template <class Shaper>
  void Run(const Shaper& curve, InBuffer2_c* in, InBuffer2_c* out, int32_t frames);
  // The voice's piece armed where input and output are one bus, a note's
  // parameters are bound and the curve is the plain gain of 0 % ("Intense"
  // +0 by its bits), given up otherwise; audio side or set-up.
  void TellVoicePiece();
  // Given up, the curve back in place_; audio side or set-up.
  void GiveUpVoicePiece();

  // b at "Intense" +0, as DeriveFromParameters makes it.
  static constexpr float kPlainB = static_cast<float>(1.001 - 0.0);

  // What the voice's piece reads lies on one line of the object, the base's
  // tail and the start of this class (the base's links, parameters and
  // request lie on another): whether it runs, and its bus.
  // armed_: set with the bus in place_ where TellVoicePiece finds it may
  // run and no recalculation pending; cleared by any thread's Recalculate.
  std::atomic<bool> armed_{false};
  // Audio side and set-up only: place_ holds the bus (the curve is then the
  // plain gain: a +0, b kPlainB), otherwise the curve.
  bool holdsBus_ = false;
  // One or the other, so that the object keeps its size and every module
  // after it in the voice its place.
  union Place {
    struct Curve {
      float a;
      float b;
    } curve;
    InBuffer2_c* bus;
  } place_{{0.0f, kPlainB}};
};

namespace satur_detail {

// The hold's bounds and the gain at 0 % as whole vectors behind one
// address: the voice's piece reads the gain as an operand instead of
// broadcasting it every piece.
struct PlainConstants {
  variator::HoldBounds bounds;
  alignas(16) float gain[4];
};
alignas(16) inline constexpr PlainConstants kPlainConstants = {
    variator::kHoldBounds,
    {static_cast<float>(1.001), static_cast<float>(1.001), static_cast<float>(1.001), static_cast<float>(1.001)}};

// Where the processor has AVX2 (read once at start-up, false before): the
// voice's pieces below eight samples a step, the same clamp and product
// lane by lane, so the same bits. Called, not inlined: the callers are
// baseline code.
extern const bool kWideScale;
void ScaleInPlaceWide(float* y, int32_t frames);
void ScaleInPlacePairWide(float* y, float* z, int32_t frames);

// The plain gain over samples it replaces, for the voice's piece (frames
// WholeGroups): the same clamp and product as the general way's, run to
// the piece's end without testing a tail. Counted by an index against the
// length, which needs no end pointer set up first.
inline void ScaleInPlace(float* y, int32_t frames) {
  if (kWideScale) return ScaleInPlaceWide(y, frames);
  const PlainConstants* const k = OpaqueAddress(&kPlainConstants);
  int32_t i = 0;
  do {
    _mm_storeu_ps(y + i, _mm_mul_ps(_mm_load_ps(k->gain), variator::HoldSamples4(_mm_loadu_ps(y + i), &k->bounds)));
    i += 4;
  } while (i != frames);
}

// ScaleInPlace of y, then of z, in one loop: each sample's result is its
// own, so a group of z after the same group of y is what z after all of y
// gives, unless the two overlap in part (never: each path has its own bus).
inline void ScaleInPlacePair(float* y, float* z, int32_t frames) {
  DRAVO_ASSERT(y == z || y + frames <= z || z + frames <= y);
  if (kWideScale) return ScaleInPlacePairWide(y, z, frames);
  const PlainConstants* const k = OpaqueAddress(&kPlainConstants);
  int32_t i = 0;
  do {
    _mm_storeu_ps(y + i, _mm_mul_ps(_mm_load_ps(k->gain), variator::HoldSamples4(_mm_loadu_ps(y + i), &k->bounds)));
    _mm_storeu_ps(z + i, _mm_mul_ps(_mm_load_ps(k->gain), variator::HoldSamples4(_mm_loadu_ps(z + i), &k->bounds)));
    i += 4;
  } while (i != frames);
}

}  // namespace satur_detail

inline void Satur_c::ProcessWholePair(Satur_c* pair, int32_t frames) {
  DRAVO_ASSERT(WholeGroups(frames));
  Satur_c& first = pair[0];
  Satur_c& second = pair[1];
  if (first.armed_.load(std::memory_order_relaxed) && second.armed_.load(std::memory_order_relaxed)) [[likely]] {
    DRAVO_ASSERT(first.holdsBus_ && second.holdsBus_);
    float* const y = first.place_.bus->RewriteOwnedMono();
    float* const z = y ? second.place_.bus->RewriteOwnedMono() : nullptr;
    if (z) [[likely]] {
      satur_detail::ScaleInPlacePair(y, z, frames);
      return;
    }
  }
  ProcessWholeApart(pair, frames);
}

inline void Satur_c::ProcessWhole(int32_t frames) {
  // The voice's piece, every time: in place on mono content at 0 %, a
  // whole number of groups. It is told before anything else and runs
  // without the general way's set-up (a voice-piece of 16 frames spent more
  // on that than on its samples); everything else goes the general way,
  // which does the same for this case and arms this one where it may run.
  static_assert(satur_detail::kPlainConstants.gain[0] == kPlainB && satur_detail::kPlainConstants.gain[1] == kPlainB &&
                satur_detail::kPlainConstants.gain[2] == kPlainB && satur_detail::kPlainConstants.gain[3] == kPlainB);
  DRAVO_ASSERT(WholeGroups(frames));
  if (armed_.load(std::memory_order_relaxed)) [[likely]] {
    InBuffer2_c* const bus = place_.bus;
    DRAVO_ASSERT(holdsBus_ && bus == busA_ && bus == patchLinkA_ && currentParameters_);
    // The voice's bus holding mono content, told by one compare; any other
    // state, mono content of another kind among them, goes the general way,
    // which scales that in place alike.
    if (float* y = bus->RewriteOwnedMono()) [[likely]] {
      satur_detail::ScaleInPlace(y, frames);
      return;
    }
  }
  ProcessAny(frames);
}

inline void Satur_c::Process(int32_t frames) {
  if (WholeGroups(frames)) [[likely]]
    return ProcessWhole(frames);
  ProcessAny(frames);
}
