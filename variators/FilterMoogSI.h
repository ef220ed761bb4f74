#pragma once
// FilterMoogSI_c: the voice's second filter, a choice of four fixed responses
// followed by the voice's gain and stereo position:
//   "LP 12 " / "LP 24 ": a four-pole ladder low-pass with a cubic soft clipper
//     in its feedback path, tapped after two or four poles;
//   "BP 24 ": four one-pole low-passes, three differences and a last
//     low-pass (eight stages; the resonance stream is not read);
//   "HP 12 ": two one-pole high-passes whose output feeds back through a
//     delay tuned to the cutoff (about rate x 0.0000125 / fc samples),
//     soft-limited and scaled by the resonance.
// The response is taken at a fresh note only; a re-used voice keeps response
// and memory.
//
// The voice feeds four control streams, one value per 8 frames (cutoff 0..1,
// resonance 0..1, gain, pan -1..1); coefficients follow them once per step.
// Each response has a small engine (Step per 8 frames, Tick per frame and
// channel) and one render loop per engine, layout and output policy, chosen
// once per block, so the frame loops carry no response or layout test.
// Output goes through the output policy (Part_c::MixSample semantics).
//
// The cubic clipper's argument is held at its turning points (+-sqrt 2):
// unclamped, a loud input drives the ladder to infinity within a few hundred
// samples. State that turned non-finite is cleared at the end of the block.
//
// A voice's two ladders may also render side by side, and two voices' pairs
// together (LadderLanes.h), as may two voices' high-pass pairs
// (HighPassLanes.h); every lane then gives the bits of this filter's own
// render.

#include <cstdint>
#include <limits>
#include <memory>

#include "framework/RelaxedAtomic.h"
#include "shell/ControlStream.h"
#include "variators/VariatorTone.h"

class FilterMoogSI_c : public VariatorTone_c {
 public:
  static constexpr int32_t kParameterCount = 8;
  // Index 7 is not defined.
  enum Index : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kType = 2,
    kCutoff = 3,
    kResonance = 4,
    kRoutBal = 5,
    kKeyTrack = 6,
  };
  // Values of "Type ".
  enum Response : int32_t { kLp12 = -1, kLp24 = 0, kBp24 = 1, kHp12 = 2 };
  static constexpr int32_t kDelayLength = 2048;
  static constexpr int32_t kDelayMask = kDelayLength - 1;

  // One channel's filter memory: the band-pass and high-pass states, then
  // the ladder's y1..y4, its last input less the DC estimate, and that
  // estimate (kept in double: the ladder reads them every sample). The
  // ladder's part comes last, so that it begins the lines a ladder piece
  // reads (see the members).
  struct Channel {
    float s[8] = {};
    double y[4] = {};
    double e = 0.0;
    double dc = 0.0;
  };

  // The ladder's base coefficients and the clamped stream values they were
  // made from (not a number: none yet). The other terms the sample loop
  // reads are products of k, p and r, formed again per block in the same
  // order (so to the same bits): keeping them would take two more lines per
  // filter, fetched every piece.
  struct Ladder {
    double k = 0.0;
    double p = 0.0;
    double r = 0.0;
    float cutoff = std::numeric_limits<float>::quiet_NaN();
    float resonance = std::numeric_limits<float>::quiet_NaN();
  };

  FilterMoogSI_c();
  ~FilterMoogSI_c() override = default;

  void SetSampleRate(float rate) override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // 0: cutoff position, 1: "Resonance" x 0.01; 0 otherwise and without a set.
  float GetControlValue(int32_t which) override;
  // GetControlValue(0) in line, for a caller that knows the filter's kind
  // (a held voice's piece reads it between its steps).
  float CutoffControl() {
    if (!currentParameters_) return 0.0f;
    // The voice reads the cutoff ahead of the filter's block, from the same set.
    ApplyRecalculateRequest();
    return cutoffPosition_;
  }
  // Whether CutoffControl has nothing to apply first: a set bound and no
  // recalculation pending. Its value is then GetCutoffPosition, read
  // without the call (and the registers a caller saves around it).
  // Measured by bench_variators BM_FilterMoogSI.
  bool CutoffSettled() const {
    return currentParameters_ != nullptr && !recalculateRequest_.load(std::memory_order_relaxed);
  }
  void ParameterChanged(int32_t set, int32_t index) override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  // Ready with all four streams bound and a sample rate above 22000.
  void CheckReady() override;
  // The bus links, with the pair path's flag renewed (see pairWay_).
  void SetBusA(InBuffer2_c* bus) override;
  void SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) override;
  void SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) override;
  void Process(int32_t frames) override;
  // MixGainPan with this filter's gain and pan streams and states.
  void MixOutput(int32_t frames) override;
  // The four-lane loop reads a pair's streams as rows of one table,
  // kPairRowStride floats apart: the first filter's cutoff and resonance,
  // the second's, both gains, both pans. It takes a pair along only where
  // the voice binds its filters' streams so (SetStreams notes it).
  static constexpr int32_t kPairRowStride = 48;
  static constexpr int32_t kPairRows = 8;
  enum PairStream : int32_t { kPairCutoff = 0, kPairResonance = 1, kPairGain = 2, kPairPan = 3 };
  // The row of stream s of the pair's filter n (0, 1).
  static constexpr int32_t PairRow(int32_t n, int32_t s) { return s < kPairGain ? 2 * n + s : 2 * s + n; }

  // A voice's two band-pass or two high-pass paths on mono input, their
  // chains in one loop: the same result as a.Process then b.Process, in
  // less time. False (nothing done) where they are not both ready with
  // that response and mono input, or where one's output is the other's
  // bus.
  static bool ProcessMonoPair(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames);

  // Bound once by the voice.
  void SetStreams(const float* cutoff, const float* resonance, const float* gain, const float* pan);
  // Where the voice tells which of the pair table's streams hold one value
  // through the piece (slot PairRow(n, s) for stream s of filter n): a whole
  // number of rows after the table. Taken only for a filter bound as a pair
  // table's rows (after SetStreams, which forgets it); null: none.
  void SetStreamHold(const StreamHold* hold);
  // The caller's word that the bound streams are not written from this
  // filter's block until the batch holding its pair has rendered it: a
  // parked pair bound as one table is then read in place, not copied.
  void KeepStreamsWhileParked(bool kept);

  int32_t GetResponse() const { return response_; }
  float GetRateScale() const { return rateScale_; }
  float GetDelayFactor() const { return delayFactor_; }
  float GetCutoffPosition() const { return cutoffPosition_; }
  float GetCutoffCoefficient() const { return cutoffCoefficient_; }
  double GetLadderK() const { return ladderK_; }
  double GetLadderP() const { return ladderP_; }
  double GetResonanceScale() const { return resonanceScale_; }
  float GetDelayFraction() const { return delayFraction_; }
  int32_t GetDelayRead() const { return read1_; }
  int32_t GetDelayWrite() const { return writeIndex_; }
  float GetPanState() const { return panState_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  // The ladders rendered two or four lanes wide read and write the
  // filters' state as their own render does.
  friend class LadderLanes_c;
  friend class HighPassLanes_c;
  template <class Out, bool kStereo, class Engine>
  struct Lane;
  template <class Out, bool kStereo, class Engine>
  void Render(int32_t frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight);
  // The band-pass on mono input: its eight stages run skewed across lanes.
  template <class Out>
  struct BandPiece;
  template <class Out>
  void RenderBandMono(int32_t frames, const float* in, float* outLeft, float* outRight);
  // Two filters' mono Render with their frames in turn, so that their
  // chains overlap.
  template <class Out, class Engine>
  static void RenderMonoPair(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                             float* const* outA, const float* inB, float* const* outB);
  // Two filters' RenderBandMono with their chains in one loop.
  template <class Out>
  static void RenderBandMonoPair(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                 float* const* outA, const float* inB, float* const* outB);
  template <bool kFourPoles>
  struct LadderEngine;
  // The ladder's hold of its cutoff and resonance streams.
  static constexpr float kLadderCutoffLow = 0.000001f;
  static constexpr float kLadderResonanceLow = 0.000001f;
  static constexpr float kLadderResonanceHigh = 0.96f;
  // The ladder's coefficients for held stream values (LadderEngine::Step).
  void LadderCoefficients(Ladder& q, float cutoff, float resonance);
  // Coefficients made from cutoff and resonance (fc the cutoff
  // coefficient), with the readouts that follow them.
  template <class Made>
  void KeepLadder(Ladder& q, float cutoff, float resonance, float fc, const Made& made) {
    q = Ladder{made.k, made.p, made.r, cutoff, resonance};
    cutoffCoefficient_ = fc;
    resonance_ = resonance;
    ladderK_ = made.k;
    ladderP_ = made.p;
    resonanceScale_ = made.scale;
    feedback_ = made.r;
  }
  void RenewPairReady();
  // Mono input (none: nothing) into a begun output.
  void RenderAlone(int32_t frames, const float* in, float* const* out);
  template <class Out, bool kStereo>
  void RenderResponse(int32_t frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight);
  void ClearFilter();
  void ClearLines();
  void SettleState();
  // SettleState after a mono ladder block.
  void SettleLadder();

  // What a ladder piece reads and writes lies in 126 bytes (the left
  // ladder memory, the coefficients, the streams, the gain and pan stage and
  // what the pair path checks): the 64 filters of 32 voices do not stay in
  // the first-level cache from one piece of a voice to its next, so every
  // line touched is a fetch. The band-pass and high-pass states of the left
  // channel come just before, everything else after.
  Channel left_;
  Ladder ladder_;
  const float* cutoffStream_ = nullptr;
  const float* resonanceStream_ = nullptr;
  const float* gainStream_ = nullptr;
  const float* panStream_ = nullptr;
  float gain_ = 0.0f;
  float panState_ = 1.0f;
  float cutoffPosition_ = 0.0f;
  // A response (-1..2), or any other value, which renders nothing.
  int8_t response_ = kBp24;
  // StoresOutput() where the pair path reads it: the base keeps the flag on
  // a line nothing else of a ladder piece touches. Fixed once constructed;
  // taken again whenever the filter is checked for readiness, which the
  // pair path asks for first.
  bool pairStoresOutput_ = false;
  // currentParameters_ && ready_ && a ladder response, with an input and
  // another output bus linked: what LadderLanes_c asks of the filter's own state,
  // in one byte on the pair path's line, which also tells the output
  // policy (two filters pair where their bytes are equal and not 0).
  // Renewed wherever one of them changes (CheckReady, StartNote,
  // SetupParameters, the bus links); the buses' content is asked afresh.
  static constexpr uint8_t kPairAdds = 1;
  static constexpr uint8_t kPairStores = 2;
  RelaxedAtomic<uint8_t> pairWay_{0};
  // In kRowsOf, 1 + n where the streams lie as filter n's rows of a pair
  // table whose first row is 2n rows before cutoffStream_ (see
  // kPairRowStride), 0 otherwise; kRowsKept (KeepStreamsWhileParked).
  static constexpr uint8_t kRowsOf = 3;
  static constexpr uint8_t kRowsKept = 4;
  // Above those, how many rows after cutoffStream_ the table's StreamHold
  // lies (0: none; SetStreamHold).
  static constexpr int32_t kHoldShift = 3;
  static constexpr int32_t kMaxHoldRows = 255 >> kHoldShift;
  uint8_t pairRows_ = 0;
  float rateScale_ = 1.0f;
  float delayFactor_ = 0.0f;
  Channel right_;
  // The high-pass delay lines (left, right), only read by the "HP 12 "
  // response, which clears them at its note start. They are allocated with
  // the filter, page-aligned, and left unwritten until then, so the pages of
  // the 64 filters of an instance stay out of its resident memory while no
  // voice plays that response. Null when there was no memory: the filter is
  // then not ready.
  struct FreeLines {
    void operator()(float (*lines)[kDelayLength]) const;
  };
  std::unique_ptr<float[][kDelayLength], FreeLines> lines_;
  int32_t writeIndex_ = 0;
  int32_t read1_ = 0;
  int32_t read2_ = 0;
  float cutoffCoefficient_ = 0.0f;
  float resonance_ = 0.0f;
  float delayFraction_ = 0.0f;
  double ladderK_ = 0.0;
  double ladderP_ = 0.0;
  double resonanceScale_ = 0.0;
  double feedback_ = 0.0;
  // The cutoff parameter's bits cutoffPosition_ was derived from, valid
  // where known: derived without key follow.
  uint32_t positionCutoff_ = 0;
  bool positionKnown_ = false;

  // The responses' coefficient and sample work (FilterMoogEngines.h).
  struct BandEngine;
  struct HighEngine;
};
