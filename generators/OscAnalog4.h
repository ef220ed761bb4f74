#pragma once
// OscAnalog4_c: the analog-style oscillator ("GO02"). One cycle is two
// linear segments: the first runs from 1 down to w, the second from -w down
// to -1, with w the Waveform morph (0 a falling sawtooth, 1 a pulse) and the
// split between them set by PulseWidth. Each segment start plays a four-frame
// edge read from a 128-entry step table at one of 32 sub-frame positions,
// so the steps are softened where they fall between frames. Pitch,
// amplitude and pulse width follow the layer's streams once per 8 frames;
// the segment increments change only at cycle starts. Up to five detuned
// copies (Spread) sum at full level, starting in phase or, with FreeRun, at
// random phases.
//
// Voice binding: AttachVoice, SetControlStreams (amplitude, pitch,
// auxiliary = pulse-width modulation), then BuildEdgeTable. Without an edge
// table (never built) the steps are played unsoftened.
//
// The per-frame work runs in six kernels (ramp or edge, each without input,
// with AM, with FM) chosen per segment and per piece; a copy's moving state
// lives in locals through a piece's run of kernels. The oscillator never
// finishes.

#include <cstdint>
#include <limits>

#include "generators/Generator.h"
#include "shell/ControlStream.h"
#include "shell/InBuffer2.h"

class OscAnalog4_c : public Generator_c {
 public:
  enum Param : int32_t {
    kVersion = 0,
    kOffOn = 1,
    kWaveform = 2,
    kPulseWidth = 3,
    kUnused4 = 4,
    kOctave = 5,
    kSemitone = 6,
    kTrack = 7,
    kCent = 8,
    kUndefined9 = 9,
    kUnused10 = 10,
    kUnused11 = 11,
    kSpread = 12,
    kFreeRun = 13,
    kSubOscVol = 14,
    kParameterCount = 15,
  };
  static constexpr int32_t kEdgeEntries = 128;
  // One edge frame every 32 edge positions; 128..159 while an edge starts.
  static constexpr int32_t kEdgeStep = 32;
  static constexpr int32_t kEdgeStart = 128;

  // The running state of one copy; saved per copy between renders. What
  // every piece reads or writes comes first (up to secondSegment), what only
  // a segment change or a new pitch value reads last.
  struct CopyState {
    double phase = 0.0;      // 0..1 within the current segment
    double increment = 1.0;  // phase step per frame in this segment
    // q unfolded, as the last tick made it: a cycle start folds it for its
    // increments and leaves it (the fold of a folded width is that width).
    double pulseWidth = 1.0;
    // r: the last clamped FM input. Read only by an FM segment change, of
    // the kernel that stored it or, owed by the piece before, at a piece's
    // start: 1 where a piece without FM left it owed.
    float rate = 1.0f;
    float level = 0.0f;
    float slope = 0.0f;
    int32_t edgePosition = 0;  // 32 or more while an edge plays
    // The pitch value modIncrement was last made from at a tick, so the
    // first tick of the next piece of a held note finds it made; NaN (never
    // equal) once the base increments or modIncrement are set otherwise.
    float tickPitch = std::numeric_limits<float>::quiet_NaN();
    bool secondSegment = false;
    // firstIncrement and secondIncrement are what a cycle start makes of
    // modIncrement and pulseWidth as they stand: a held note's cycle start
    // keeps them, from piece to piece. Cleared wherever either changes.
    bool cycleMade = false;
    double modIncrement = 1.0;  // g: base increment after pitch modulation
    double firstIncrement = 1.0;
    double secondIncrement = 1.0;
    float edgeScale = 0.0f;
    float edgeOffset = 0.0f;
  };

  OscAnalog4_c();
  ~OscAnalog4_c() override;

  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;
  // For a note start that leaves this oscillator out: the random draws its
  // start would take, so that every later draw on the thread (the played
  // copies' phases, the voice's analog spread) stays the one it was.
  void TakeNoteDraws();
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void CheckReady() override;
  bool RenderSpread(int32_t frames, float spread) override;
  bool RenderCopy(int32_t frames, int32_t copy) override;
  void SetInputMode(int32_t mode) override;

  // Where the voice tells which of the streams bound now hold one value
  // through a piece: slots slot, slot + 1, slot + 2 of hold for amplitude,
  // pitch and auxiliary, each stream a row (StreamHold::kRowStride floats)
  // after the one before and the hold a whole number of rows after them
  // (otherwise, or null: nowhere). Told again after streams are bound anew.
  void SetStreamHold(const StreamHold* hold, int32_t slot);

  // Allocates and fills the edge table; keeps a table already built.
  void BuildEdgeTable();
  const float* GetEdgeTable() const { return edgeTable_; }
  double GetNoteFrequency() const { return noteFrequency_; }
  double GetBaseIncrement(int32_t copy) const;
  const CopyState& GetRunningState() const { return running_; }
  const CopyState& GetSavedState(int32_t copy) const;

  // The oscillator's own detuning order (the base spread's factors in
  // another order, so its copies sit differently).
  static float OscSpreadFactor(int32_t copy, float spread);

  // The held path and a note's attack (its gain ticks) take their copies
  // for AVX2 where the processor has them (the same bits); true keeps them
  // on the baseline copies (tests run both).
  static void UseBaselineLoop(bool baseline);

 protected:
  // A hold found from the former streams would lead anywhere from new ones.
  void ControlStreamsRebound() override {
    holdLink_ = {};
    pieceFlags_ |= kNoHold;
  }
  // Pulse width, morph and spread of the current set, and the copies' base
  // increments from them and the note's frequency.
  void DeriveFromParameters() override;

 private:
  struct Run;
  struct GainRun;
  struct WideRun;
  struct WideGainRun;
  Run StreamRun(int32_t copy, int32_t frames, float* out);
  // kHeld: the streams hold their values through the piece and the piece's
  // first tick is made (RenderHeld): the later ticks have nothing to do,
  // or read the gain alone (a GainRun).
  template <int kInput, bool kHeld, class R>
  void RenderRun(R& run);
  // RenderRun's kernels, in line in RenderRun and RenderHeldWide.
  template <int kInput, bool kHeld, class R>
  __attribute__((always_inline)) inline void RunKernels(R& run);
  // RenderHeld's run of kernels on AVX2's copy: the same bits.
  __attribute__((target("avx2"))) void RenderHeldWide(Run& run);
  // GainTicks' run of kernels on AVX2's copy: the same bits; leaves the
  // run's amplitude where the ticks left it.
  __attribute__((target("avx2"))) void RenderGainWide(Run& run);
  // Whether a piece's pitch (a number) and auxiliary value stand through
  // its ticks: the same for every copy of the piece, so tested once for
  // them all (kStandUnknown: not yet tested).
  enum Standing : int8_t { kStandUnknown = -1, kStandsNot = 0, kStands = 1 };
  // The general render's piece without input where only the amplitude
  // moves, on gain ticks; false where another stream moves.
  bool GainTicks(Run& run, int32_t frames, Standing& standing);
  // RenderCopy's held piece (values: the amplitude's slot of the hold), the
  // output open.
  __attribute__((noinline)) bool RenderHeld(int32_t frames, float* out, const float* values, int32_t copy);
  // The hold's values where a piece of copy (on the running state) may
  // take the held path: its start made, its streams held, no segment
  // change owed; else null.
  const float* HeldValues(int32_t copy) const;
  // Where the last piece ended past its segment's end, in its edge or on
  // an edge's last frame: the segment change that frame 0 owes comes before
  // its tick, so the piece cannot take the held path.
  bool OwesSegmentChange() const { return running_.phase >= 1.0; }
  // A piece's held values: the voice's hold's where it names all three
  // streams, else the streams' own where each stands at one value (to the
  // bit) through the ticks the piece reads, copied to standing (word 0 the
  // spare the held tick's load takes); null where neither. In line in both
  // callers: the single copy's piece otherwise calls it.
  // Measured by bench_product NoteOn.
  __attribute__((always_inline)) inline const float* PieceHeldValues(int32_t frames, float (&standing)[4]) const;
  // A copy's piece on the held path where values hold, a fresh copy
  // started from them (the output may hold the copies before); false
  // where not.
  bool RenderHeldCopy(int32_t frames, int32_t copy, const float* values);
  // A copy's piece of a note's attack, plain, its pitch (a number)
  // and auxiliary value standing while the amplitude moves: GainTicks
  // without the general render's set-up of inputs and outputs; false where
  // not (nothing done). standing as GainTicks takes it. In line in both
  // callers: a call cost the spread's copies a fifth of what it saved.
  // Measured by bench_product NoteOn.
  __attribute__((always_inline)) inline bool RenderAttackCopy(int32_t frames, int32_t copy, Standing& standing);
  // RenderCopy's every other piece: held where its streams stand, an
  // attack's where only the amplitude moves, else the general render.
  __attribute__((noinline)) bool RenderStandingOrAny(int32_t frames, int32_t copy);
  // The general render of a copy's piece; standing as GainTicks takes it.
  __attribute__((noinline)) bool RenderAny(int32_t frames, int32_t copy, Standing& standing);
  void ResetCopies(float randomSpan);
  void SetBaseIncrements();
  // Copy's start on the running state from its piece's first stream
  // values, as that piece's first tick makes them.
  void StartCopy(int32_t copy, float pitch, float aux);
  // kNotPlain anew from ready_ and the input mode.
  void SetPlain();

  // What every piece reads first, right after the generator's own such
  // fields (the piece flags and the hold link fill the generator's tail
  // padding), then what only a segment change or a new pitch value reads;
  // the copies' saved states, read only with Spread, last. A piece without a
  // segment change or a new pitch value so touches one cache line past the
  // generator's.
  //
  // What keeps a piece from the held piece's path, in one byte that a piece
  // of copy 0 tests at once: bit c, copy c starts afresh at its next piece;
  // kNotPlain, not ready_ or an input mode set (told where either changes:
  // CheckReady, SetInputMode); kNoHold, no hold link (SetStreamHold,
  // ControlStreamsRebound).
  // Measured by bench_generators BM_OscAnalog4.
  static constexpr uint8_t kNotPlain = 0x80;
  static constexpr uint8_t kNoHold = 0x40;
  uint8_t pieceFlags_ = kNotPlain | kNoHold | ((1u << kCopies) - 1);
  // In the padding after the flags (SetStreamHold).
  HoldLink holdLink_;
  // The bits of the auxiliary value the running state's last tick made its
  // pulse width of, with pulseSetting_ as it stands, wherever its tickPitch
  // is a number (all paths that set either keep it so): a held tick whose
  // pitch and auxiliary value are those it finds has nothing to make. In
  // the padding before the edge table.
  uint32_t tickAuxBits_ = 0;
  // Shared by all oscillators, read-only (BuildEdgeTable).
  const float* edgeTable_ = nullptr;
  double pulseSetting_ = 1.0;  // p
  double morph_ = 0.5;         // w
  CopyState running_;
  // NaN, as made of the NaN key below, until a derivation makes them.
  double baseIncrement_[kCopies] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::quiet_NaN()};
  double noteFrequency_ = 440.0;
  CopyState saved_[kCopies];
  // The bits of the note frequency, spread and sample rate the base
  // increments were last made of: a voice's next note of the same key and
  // set finds them made (SetBaseIncrements). NaN: none made. In the room the
  // object keeps so that the voice's later modules keep their places in the
  // cache lines.
  // Measured by bench_generators BM_OscAnalog4 and bench_product NoteOn.
  double madeFrequency_ = std::numeric_limits<double>::quiet_NaN();
  float madeSpread_ = std::numeric_limits<float>::quiet_NaN();
  float madeSampleRate_ = std::numeric_limits<float>::quiet_NaN();
  // What a copy's start made of its inputs' bits (the first tick's pitch
  // and auxiliary value, the pulse setting, the morph and the copy's base
  // increment): a voice's next note of the same key and set finds it made.
  // The base increment's key starts as a signalling NaN, which no
  // derivation makes. Read only at a copy's start, so past everything a
  // piece reads.
  // Measured by bench_product NoteOn.
  struct StartMade {
    uint64_t base = 0x7FF0000000000001u;
    uint64_t pulseSetting = 0;
    uint64_t morph = 0;
    uint32_t pitch = 0;
    uint32_t aux = 0;
    double modIncrement = 1.0;
    double pulseWidth = 1.0;
    double firstIncrement = 1.0;
    double secondIncrement = 1.0;
    float level[2] = {};
    float slope[2] = {};
  };
  StartMade startMade_[kCopies];
};

// In line: the voice's call by name then tests a held note's piece where it
// stands, with the copy it passes known.
inline bool OscAnalog4_c::RenderCopy(int32_t frames, int32_t copy) {
  // A held note's piece: copy 0 without input, its start made, the voice
  // saying all three streams hold one value through the piece (its hold),
  // the voice's bus owned and empty. Rendered where the held kernel is the
  // only one; every other piece goes on (held where its streams stand, else
  // the general render).
  if (copy == 0 && frames > 0) {
    if (const float* const values = HeldValues(0)) {
      InBuffer2_c* const bus = patchLinkA_;
      if (float* const out = bus ? bus->OpenEndedWriteOfEmpty() : nullptr) return RenderHeld(frames, out, values, 0);
    }
  }
  return RenderStandingOrAny(frames, copy);
}

inline const float* OscAnalog4_c::HeldValues(int32_t copy) const {
  if ((pieceFlags_ & (kNotPlain | kNoHold | (1u << copy))) != 0) return nullptr;
  const HoldLink link = holdLink_;
  const StreamHold* const hold = HoldLink::Of(ampStream_, link.rows);
  if (((hold->held >> link.slot) & 7) != 7 || OwesSegmentChange()) return nullptr;
  return hold->value + link.slot;
}
