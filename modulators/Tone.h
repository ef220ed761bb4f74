#pragma once
// Tone_c: base of one polyphonic voice. A PartGroup_c whose children are the
// voice's modules, plus what every voice needs beside them: the note and its
// instrument, key/velocity/pressure values that feed modulation, the bend
// ranges, an 8-frame control clock, and the modulation matrix.
//
// The matrix: sources are registered float addresses (modulator outputs, key,
// velocity, controllers), destinations are float addresses the modules read.
// At note start BuildModRoutes turns the instrument's route parameters into
// null-terminated lists of {source, amount, destination} pointer triples, so
// rendering is a walk with one multiply-add per entry. Routes whose sources
// change at most once per block leave the per-step work entirely. Routes that
// modulate another route's amount are ordered before it.
//
// Frame debt and step index: the product's render keeps, between pieces, how
// many frames of the current 8-frame control step are still to run and which
// step of the piece's control streams it writes; both start at 0 with every
// note.
//
// Audio thread only.

#include <bit>
#include <cstdint>
#include <cstring>

#include "framework/Note.h"
#include "framework/PartGroup.h"
#include "platform/os/Assert.h"
#include "shell/ToneLinks.h"

class Instrument_c;
class Part_c;
class Parameter_c;

class Tone_c : public ShellVoice_c {
 public:
  static constexpr int32_t kRouteCount = 24;
  static constexpr int32_t kDestinationCount = 64;
  static constexpr int32_t kSourceCount = 64;

  enum RouteList : int32_t {
    kBlockAdd = 0,
    kBlockMul = 1,
    kStepAdd = 2,
    kStepMul = 3,
    kOwnAdd = 4,
    kOwnMul = 5,
    kListCount = 6,
  };

  struct RouteEntry {
    const float* source;
    const float* amount;
    float* destination;
  };

  Tone_c();
  ~Tone_c() override = default;

  void SetSampleRate(float rate) override;
  // Stores all seven; nothing when shell or parameter part is null, a size is
  // negative, or snapshotBytes > 0 with a null buffer. amountBytes is cut to
  // the route amount table.
  virtual void Bind(ToneShell_i* shell, Part_c* parameterPart, int32_t voiceIndex, uint8_t* snapshotBuffer,
                    uint8_t* liveBuffer, int32_t snapshotBytes, int32_t amountBytes);
  void StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) override;
  // True when the voice has finished; the product's voice overrides it.
  bool Render(int32_t frames) override;
  // Address of route's amount (0..23), null otherwise.
  virtual float* RouteAmountPtr(int32_t route);
  void SetPolyPressure(float p) override;
  void SetChannelPressure(float p) override;

  // n 0..63; ignored otherwise or for a null target. additive: dest += src x
  // amount, else dest x= src x amount + 1. ownList: applied by the product.
  void SetModDestination(int32_t n, float* target, bool additive, bool reserved, bool ownList);
  // n 0..63; ignored otherwise or for a null value. blockRate: changes at most
  // once per block.
  void SetModSource(int32_t n, const float* value, bool blockRate, bool reserved);
  // Whether a source or destination was registered anew (another address or
  // kind) since the last BuildModRoutes or Bind: lists built from the same
  // route parameters may then differ.
  bool RouteInputsMoved() const { return routeInputsMoved_; }

  // amountBase is not read (the product writes amounts itself). routeCount is
  // cut to 0..24; sources and destinations outside the tables and parameters
  // beyond the set's end disable their route. Without the note's parameter
  // set every list is emptied.
  void BuildModRoutes(int32_t sourceBase, int32_t amountBase, int32_t destinationBase, int32_t firstAmountDestination,
                      int32_t routeCount, int32_t amountDestinationCount);
  bool RouteSourceFlag(int32_t route, int32_t depth = 0) const;
  // forSteps false: the caller runs no ApplyStepRoutes before the next
  // block, so the snapshot they restart from is not taken.
  void ApplyBlockRoutes(bool forSteps = true);
  void ApplyStepRoutes();
  // The step routes' sources as a call below last read them, in list order
  // (known false: none yet, as at a piece's start).
  struct StepSources {
    uint32_t bits[kRouteCount];
    bool known;
  };
  // ApplyStepRoutes, where a step route's source has moved since the last
  // call that applied them (noted in `applied`); else the tick alone: for
  // the same sources the routes would leave what they left then. Within one
  // block's steps, and only where StepRoutesRestart holds.
  void ApplyMovedStepRoutes(StepSources& applied);
  // ApplyMovedStepRoutes' two halves after its tick: whether a source moved
  // since `applied` (noted there), and the routes applied again from the
  // block's values. A caller whose sources move every step as a rule
  // applies them without asking, which costs more than it saves.
  bool StepSourcesMoved(StepSources& applied) const;
  void ReapplyStepRoutes();
  // Every step route writes a place ApplyStepRoutes puts back first (the
  // snapshot's record, the saved amounts): none adds up step by step.
  bool StepRoutesRestart() const;
  // Every step route writes a record field of its own that nothing else
  // reads as a source or amount (found with the lists, stepsPlain_).
  bool StepRoutesPlain() const;
  // True when a step list holds a route. Without one the record keeps the
  // block's values through every step, and TickSteps stands for the steps'
  // ApplyStepRoutes.
  bool HasStepRoutes() const { return (pieceLists_ & kStepLists) != 0; }
  // True when a block or step list holds a route: without one no route
  // reads the amounts or moves the record during a piece.
  bool HasPieceRoutes() const { return pieceLists_ != 0; }
  void TickSteps(int32_t steps) {
    // Steps that neither start nor end on a multiple of 64 frames only
    // count: most pieces of a small block lie between two such steps.
    // The last step ends before the edge; counted in 64 bits, so that a
    // negative count lies far beyond it.
    const uint32_t phase = static_cast<uint32_t>(controlCounter_) & 63;
    if (phase != 0 && phase + 8 * uint64_t{static_cast<uint32_t>(steps)} <= 64 - 8) {
      controlCounter_ += 8 * steps;
      return;
    }
    TickStepsAcross(steps);
  }
  void TickControl();
  // Applies one list (the product's voice applies the own lists itself).
  void ApplyList(RouteList list);

  // Readouts for the product's voice and for tests.
  const RouteEntry* GetRouteList(RouteList list) const;
  int32_t GetRouteListLength(RouteList list) const;
  ToneShell_i* GetToneShell() const { return shell_; }
  int32_t GetVoiceIndex() const { return voiceIndex_; }
  int32_t GetInstrumentIndex() const { return instrumentIndex_; }
  ToneInstrument_i* GetInstrument() const { return instrument_; }
  // The instrument object of the note (null before a note or without one).
  Instrument_c* GetInstrumentObject() const { return instrument_ != nullptr ? instrument_->AsInstrument() : nullptr; }
  int32_t GetFrameDebt() const { return frameDebt_; }
  void SetFrameDebt(int32_t frames) { frameDebt_ = frames; }
  int32_t GetStepIndex() const { return stepIndex_; }
  void SetStepIndex(int32_t step) { stepIndex_ = step; }
  const NoteC_c& GetVoiceNote() const { return note_; }
  Parameter_c* GetInstrumentParameters() const { return instrumentParameters_; }
  int32_t GetControlCounter() const { return controlCounter_; }
  float GetKeySquared() const { return keySquared_; }
  float GetKeyLinear() const { return keyLinear_; }
  float GetVelocityCurved() const { return velocityCurved_; }
  float GetVelocityLinear() const { return velocityLinear_; }
  float GetPolyPressure() const { return polyPressure_; }
  float GetChannelPressureValue() const { return channelPressure_; }
  float GetPressureSum() const { return pressureSum_; }
  float GetSmoothedPressure() const { return smoothedPressure_; }
  float GetBendUpRange() const { return bendUp_; }
  float GetBendDownRange() const { return bendDown_; }
  float GetAlternateSign() const { return alternateSign_; }
  float GetPressureSmoothing() const { return pressureSmoothing_; }
  float* GetRouteAmounts() { return routeAmounts_; }

 protected:
  // The note start of the voice's modules (its active children, in order);
  // a voice that knows which of them the note leaves silent may pass those by.
  virtual void StartModules(int32_t instrument, Note_c note, bool flag, bool legato);
  // amountBytes_ of the route amounts from `from` to `to`.
  void CopyAmounts(float* to, const float* from) const;
  // The step routes from the block's values: the places they write put back, then both lists.
  void RestartStepRoutes();
  // Puts back the snapshot's value of every destination of one step list
  // that lies in the live record.
  void RestoreFromSnapshot(RouteList list);
  // TickSteps where a step starts or ends on a multiple of 64 frames: a
  // piece of 1 step up to the one that ends on the next such multiple here
  // (its calls its last acts), any other count by TickStepsOver, which
  // takes any.
  void TickStepsAcross(int32_t steps);
  void TickStepsOver(int32_t steps);
  // The pressure's smoothing step, taken every 64 frames.
  void SmoothPressure();
  // Which of the block and step lists hold a route (bits kBlockLists,
  // kStepLists), noted when the lists are built: every piece asks, and the
  // lists' heads lie on lines the piece otherwise leaves alone.
  static constexpr uint8_t kBlockLists = 1;
  static constexpr uint8_t kStepLists = 2;
  void NotePieceLists();
  // Told after NotePieceLists, for what a voice keeps as derived without
  // the lists' routes.
  virtual void PieceListsChanged() {}

  struct Destination {
    float* target;
    bool additive;
    bool reserved;
    bool ownList;
  };
  struct Source {
    const float* value;
    bool blockRate;
    bool reserved;
  };

  // RouteSourceFlag of every built route at one depth.
  void ComputeRouteFlags(int32_t depth, bool* flags) const;

  // What a piece reads of the base, on one line: a voice starts a cache
  // line, and the vtable pointer's line holds what a piece does not read
  // (the shell calls a voice's halves without the table, VoiceTable;
  // the shell pointer and the note's parameters serve a note start). The
  // next line holds the rest (the pressure smoothing and the instrument's
  // controller step every 64 frames included). The voices' state does not
  // stay in the data cache between two pieces of one voice, so every further
  // line read costs a miss per piece.
  ToneShell_i* shell_ = nullptr;
  Parameter_c* instrumentParameters_ = nullptr;
  ToneInstrument_i* instrument_ = nullptr;
  int32_t voiceIndex_ = -1;
  int32_t controlCounter_ = 0;
  int32_t frameDebt_ = 0;
  int32_t stepIndex_ = 0;
  float pressureSum_ = 0.0f;
  float smoothedPressure_ = 0.0f;
  float pressureSmoothing_ = 0.0025f;
  float bendUp_ = -1.0f;
  float bendDown_ = -1.0f;
  uint8_t pieceLists_ = 0;

  int32_t instrumentIndex_ = -1;
  float one_ = 1.0f;
  NoteC_c note_;
  int32_t instrumentParameterCount_ = 0;
  float keySquared_ = -1.0f;
  float keyLinear_ = -1.0f;
  float velocityCurved_ = -1.0f;
  float velocityLinear_ = 0.0f;
  float polyPressure_ = 0.0f;
  float channelPressure_ = 0.0f;
  float routeAmounts_[kRouteCount] = {};
  float savedAmounts_[kRouteCount] = {};
  float scratchDestination_ = 0.0f;
  Destination destinations_[kDestinationCount];
  Source sources_[kSourceCount];
  // The six route lists one after another, each ended by a null entry: a
  // route is in one list at most, so the routes and six ends hold them all.
  static constexpr int32_t kListSpace = kRouteCount + kListCount;
  RouteEntry lists_[kListSpace] = {};
  int32_t listStart_[kListCount] = {0, 1, 2, 3, 4, 5};
  Part_c* parameterPart_ = nullptr;
  uint8_t* snapshotBuffer_ = nullptr;
  uint8_t* liveBuffer_ = nullptr;
  int32_t snapshotBytes_ = 0;
  int32_t amountBytes_ = 0;
  bool stepsPlain_ = false;
  bool routeInputsMoved_ = true;
  float alternateSign_ = 1.0f;

  // Route parameters read by the last BuildModRoutes.
  int32_t builtSources_[kRouteCount] = {};
  int32_t builtDestinations_[kRouteCount] = {};
  int32_t builtRouteCount_ = 0;
  int32_t firstAmountDestination_ = -1;
  int32_t amountDestinationCount_ = 0;
};

// In line: the voice's step loop calls it every step, and a call would
// spill the loop's modulator values around it.
// Measured by bench_product Sustain/*.
inline void Tone_c::ApplyMovedStepRoutes(StepSources& applied) {
  TickSteps(1);
  // Read after the tick, which may move the controllers.
  if (StepSourcesMoved(applied)) ReapplyStepRoutes();
}

inline bool Tone_c::StepSourcesMoved(StepSources& applied) const {
  bool same = applied.known;
  int32_t n = 0;
  for (const RouteEntry* e = lists_ + listStart_[kStepAdd]; e->source != nullptr; ++e, ++n) {
    const uint32_t bits = std::bit_cast<uint32_t>(*e->source);
    same = same && bits == applied.bits[n];
    applied.bits[n] = bits;
  }
  for (const RouteEntry* e = lists_ + listStart_[kStepMul]; e->source != nullptr; ++e, ++n) {
    const uint32_t bits = std::bit_cast<uint32_t>(*e->source);
    same = same && bits == applied.bits[n];
    applied.bits[n] = bits;
  }
  applied.known = true;
  return !same;
}

// RestartStepRoutes, in one go per route where each route is the only
// writer of its own record field (stepsPlain_).
inline void Tone_c::ReapplyStepRoutes() {
  DRAVO_ASSERT(StepRoutesRestart());
  if (!stepsPlain_) {
    RestartStepRoutes();
    return;
  }
  // Each route the only writer of its own record field: the block's value
  // from the snapshot, then the route, in one go. The amounts are the
  // block's (the saved ones) as no step route writes one.
  const auto live = reinterpret_cast<uintptr_t>(liveBuffer_);
  const uint8_t* const snapshot = snapshotBuffer_;
  const auto block = [live, snapshot](const float* destination) {
    float value;
    std::memcpy(&value, snapshot + (reinterpret_cast<uintptr_t>(destination) - live), sizeof(value));
    return value;
  };
  for (const RouteEntry* e = lists_ + listStart_[kStepAdd]; e->source != nullptr; ++e)
    *e->destination = block(e->destination) + *e->source * *e->amount;
  for (const RouteEntry* e = lists_ + listStart_[kStepMul]; e->source != nullptr; ++e)
    *e->destination = (*e->source * *e->amount + 1.0f) * block(e->destination);
}
