// DravoTone_c: one voice of the instrument. It carries every module one
// sounding note needs: four generator layers with an oscillator, a time
// sampler and a wavetable generator each (layers 1 and 2 also a loop
// sampler), seven envelopes, four LFOs and a glide ramp, a balance panner per
// layer that splits it between the two filter paths, two filter paths
// (saturation, a filter of one of two kinds or an amplifier alone), four 5.1
// panners and a distortion part whose parameters are kept but never played.
//
// The voice's own modulation state is per voice: the destination record of
// 40 control values the matrix writes (and its snapshot after the block-rate
// routes), the outputs of its twelve modulators, the analog spread drawn at
// note start. Its control streams (VoiceBusTable) are its own, as the shell
// may run the control halves of several voices before their audio halves;
// the modules read them through the stream pointers Attach gives them.
//
// Each module is one column of a module row of the shell (the same module in
// every voice); binding the row gives the 32 columns one shared parameter
// set, owned by voice 0's module, so the parameter map addresses voice 0 and
// a change reaches every voice at once. GraphModule names the module of a
// graph id for the signal graph.
//
// The filter-path 5.1 panners read the effect buses that every voice adds
// into during a piece; a voice therefore never runs them itself: the
// instrument runs voice 0's pair once per piece on the summed buses
// (DravoInst_c), so each voice is heard once.
//
// A note: StartVoice fixes for the whole note what stays fixed (generator per
// layer, filter per path, free-running LFOs, the route lists, the analog
// spread, the filter envelopes' depth and direction, the loop samplers'
// start). A piece: Render computes the control values of every 8-frame step
// (modulators advanced by their increments, the matrix, the layer, filter and
// amplifier controls) into the voice's streams (RenderControl), then runs the
// audio modules, which read those streams (RenderAudio); no module is asked
// anything per frame.
//
// Files: DravoTone.cpp (members, registrations, children), DravoToneAttach.cpp,
// DravoToneStart.cpp (note start), DravoToneRender.cpp (a piece).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/ParameterEpoch.h"
#include "generators/OscAnalog4.h"
#include "generators/SamLoop.h"
#include "generators/SamTC3.h"
#include "generators/SamWT.h"
#include "modulators/AdvLFO.h"
#include "modulators/EnvADSFR.h"
#include "modulators/ModulatorOutput.h"
#include "modulators/RampGlide.h"
#include "modulators/Tone.h"
#include "product/DravoAlltypeBatch.h"
#include "product/DravoLadderBatch.h"
#include "shell/ControlStream.h"
#include "variators/Amp.h"
#include "variators/DistSimp2.h"
#include "variators/FilterFree.h"
#include "variators/FilterMoogSI.h"
#include "variators/Pan.h"
#include "variators/Pan51.h"
#include "variators/Satur.h"

class DravoGlo_c;
class FrameBitSets;
class Instrument_c;
class Generator_c;
class SignalGraph;
class SynGlo_c;
class InstrumentSlots;
class ToneShell_i;
class VariatorTone_c;
class WaveRAM_c;
class WaveRAM2_c;
class WaveTable_c;

// What the instance binds a voice to at open: its instruments (whom the
// notes belong to), the shell the voice plays through, the graph its
// generators draw on, and the instance's settings, whose tune every note reads.
struct DravoVoiceShell {
  const InstrumentSlots* instruments;
  ToneShell_i* tone;
  SignalGraph* graph;
  SynGlo_c* settings;
};

// The sample and wave stores of the product object that a voice's
// generators read, per layer.
struct DravoVoiceStores {
  WaveRAM_c* timeSamples[4] = {};
  WaveTable_c* wavetables[4] = {};
  WaveRAM2_c* multisamples[2] = {};
};

class DravoTone_c : public Tone_c {
 public:
  static constexpr int32_t kLayers = 4;
  static constexpr int32_t kLoopLayers = 2;
  static constexpr int32_t kPaths = 2;
  static constexpr int32_t kLfos = 4;
  static constexpr int32_t kEnvelopes = 7;
  // Envelopes, glide, LFOs: the order of the modulator outputs.
  static constexpr int32_t kModulators = kEnvelopes + 1 + kLfos;
  static constexpr int32_t kRecordFields = 40;
  static constexpr int32_t kSpreadFields = 24;
  // Bytes the matrix snapshots: the record and the amounts of routes 1 to 4.
  static constexpr int32_t kSnapshotBytes = kRecordFields * 4;
  static constexpr int32_t kAmountBytes = 16;
  // Of the 24 route parameter triples the voice plays the first 10.
  static constexpr int32_t kPlayedRoutes = 10;
  // Streams that only carry a record field (the layers' auxiliary values and
  // layers 3-4's amplitude, the balances, loop ends, resonances, pans and
  // the paths' auxiliary values).
  static constexpr int32_t kHeldStreamCount = 18;

  // Envelopes in member order.
  enum Envelope : int32_t {
    kGenEnv1 = 0,
    kGenEnv2 = 1,
    kModEnv1 = 2,
    kModEnv2 = 3,
    kFilEnv1 = 4,
    kFilEnv2 = 5,
    kAmpEnv = 6,
  };
  // Output slot of the glide and the first LFO among the modulator outputs.
  static constexpr int32_t kGlideOutput = kEnvelopes;
  static constexpr int32_t kFirstLfoOutput = kEnvelopes + 1;

  // First field of each group of the destination record (+ layer or path).
  enum RecordField : int32_t {
    kLayerAmplitude = 0,
    kLayerPitch = 4,
    kLayerAux = 8,
    kLayerBalance = 12,
    kPathCutoff = 16,
    kPathResonance = 18,
    kPathEnvDepth = 20,
    kPathAux = 22,
    kPathAmplitude = 24,
    kMainAmplitude = 26,
    kMainPitch = 27,
    kPathPan = 28,
    kLfoSpeed = 30,
    kSpare = 34,
    kLoopEnd = 36,
    kSampleStart = 38,
  };

  // Entries of the voice's stream table.
  enum Stream : int32_t {
    kStreamLayer = 0,  // 3 per layer: amplitude, pitch, auxiliary
    kStreamLoopEnd = 12,
    kStreamPathCutoff = 14,  // 2 per path: cutoff, resonance
    kStreamPathGain = 18,
    kStreamPathPan = 20,
    kStreamPathAux = 22,
    kStreamBalance = 24,
  };
  // Slots of the streams in the voice's StreamHold (one line): the ladder
  // pair's table (FilterMoogSI_c::PairRow order, the table's rows), the
  // balances and layer 1's streams, the readers of a sustained default
  // note. The other streams have none (-1).
  enum HoldSlot : int32_t {
    kHoldPair = 0,  // streams kStreamPathCutoff to kStreamPathPan + 1, in order
    kHoldBalance = 8,
    kHoldLayer = 12,  // layer 1's amplitude, pitch, auxiliary
  };
  static constexpr int32_t HoldSlotOf(int32_t stream) {
    if (stream >= kStreamBalance) return kHoldBalance + stream - kStreamBalance;
    if (stream >= kStreamPathCutoff && stream <= kStreamPathPan + 1) return kHoldPair + stream - kStreamPathCutoff;
    if (stream >= kStreamLayer && stream < kStreamLayer + 3) return kHoldLayer + stream - kStreamLayer;
    return -1;
  }

  // The random offsets of the analog spread (first field of each group).
  enum SpreadField : int32_t {
    kSpreadPitch = 0,
    kSpreadAux = 4,
    kSpreadBalance = 8,
    kSpreadFilterAux = 12,
    kSpreadLayerGain = 13,
    kSpreadCutoff = 17,
    kSpreadResonance = 19,
    kSpreadFilterPan = 21,
    kSpreadLfoSpeed = 22,
  };

  DravoTone_c();
  ~DravoTone_c() override;

  // Binds the voice to the shell, the global part and the stores; the
  // stream table must be set first. Nothing without a shell.
  void Attach(const DravoVoiceShell* shell, DravoGlo_c* globals, FrameBitSets* bitSets, int32_t index,
              const DravoVoiceStores& stores);

  // The shell's voice allocation: a note for this voice, then one render per
  // piece (at most 256 frames) until Render answers true.
  void StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) override;
  bool Render(int32_t frames) override;
  // A layer left out as silent (DropSilentLayers) is looked at again.
  void SetSampleRate(float rate) override;
  // Render in its halves: the control values into the voice's own streams,
  // then the modules reading them.
  void RenderControl(int32_t frames) final;
  bool RenderAudio(int32_t frames) final;
  // The halves above, called by name.
  Halves GetHalves() const override;
  const AudioLines* GetAudioLines() const override;  // DravoTonePrefetch.cpp
  // Every module of the voice lies inside it.
  std::span<const std::byte> OwnMemory() const override { return std::as_bytes(std::span(this, 1)); }
  // The routes that act once per note: sample starts and stage times.
  void ApplyModulationMatrix();

  // The module of a graph id (40 to 90), null for any other id.
  Part_c* GraphModule(int32_t graphId);
  // A path's alltype filter, GraphModule of its id without the id's walk:
  // a moving classic cutoff is copied to every voice's alltype filter.
  FilterFree_c& AlltypeFilter(int32_t path) { return alltypeFilter_[std::clamp(path, 0, kPaths - 1)]; }
  // Whether what a held note's piece keeps between pieces by the parameter
  // epoch (module switches, routing modes, block values) derives anything
  // from parameter `index` of `set`, the set of one of the voice's modules.
  // A write to any other parameter of those sets need not move that epoch.
  bool PiecesKeepFrom(const ParaSet_c* set, int32_t index) const;

  VoiceBusTable& GetBusTable() { return busTable_; }
  const InstrumentSlots* GetInstruments() const { return instruments_; }
  DravoGlo_c* GetGlobals() const { return globals_; }
  Generator_c* GetActiveGenerator(int32_t layer) const;
  VariatorTone_c* GetActiveFilter(int32_t path) const;
  // A record written from outside (tests) is derived afresh at the next piece.
  float* GetRecord() {
    known_ &= static_cast<uint8_t>(~kBlockValuesKept);
    lfoSpeedsTold_ = false;
    return record_;
  }
  float* GetSnapshot() { return snapshot_; }
  ModulatorOutput_c& GetModulatorOutput(int32_t i);
  const float* GetAnalogSpread() const { return spread_; }

  // For whoever writes the voice's streams from outside (tests marking
  // them): the next piece writes every stream again rather than trusting
  // what it last left there.
  void ForgetStreams();

  // Where the voice's ladder pair may wait for the next voice's (null: it
  // never waits); whoever renders the voices flushes it after the last.
  void SetLadderBatch(DravoLadderBatch_c* batch) { ladderBatch_ = batch; }
  void SetAlltypeBatch(DravoAlltypeBatch_c* batch) { alltypeBatch_ = batch; }

  // The 5.1 panners: layer 1 direct, layer 2 direct, path 1, path 2.
  Pan51_c& GetPan51(int32_t i);
  AdvLFO_c& GetLfo(int32_t k) { return lfo_[k & (kLfos - 1)]; }
  // The instrument-global set of the current note, null before one.
  const Parameter_c* GetNoteGlobals() const { return noteGlobals_; }
  float GetBaseCutoff(int32_t path) const { return baseCutoff_[path & 1]; }
  int32_t GetRoutingMode(int32_t pair) const { return routingMode_[pair & 1]; }

 protected:
  void RegisterChildren();
  void RegisterDestinations();
  void RegisterSources();

  // Note start.
  void RegisterInstrumentSources(Instrument_c& instrument);
  void RunLfosFree(const Parameter_c* p, const Instrument_c& instrument);
  void StartModules(int32_t instrument, Note_c note, bool flag, bool legato) override;
  // The masks of children below, as the voice is made (the children never
  // change), and a part's bit among the children (0: none).
  void FindChoiceChildren();
  uint64_t ChildBit(const Part_c* part) const;
  // The set's globals when the set reaches the last of them, else null.
  const Parameter_c* NoteGlobals() const;
  // A layer's generators by type number (no loop sampler past kLoopLayers).
  std::array<Generator_c*, 4> LayerKinds(int32_t layer);
  void ChooseModules(const Parameter_c* p);
  // The generator of each layer and filter of each path by the set's kinds.
  void ChooseKinds(const Parameter_c* p);
  void DrawAnalogSpread(float exactness);
  void StartLoopSamplers();

  // A piece.
  // The control half of a piece that the held note's (RenderControl) is not.
  void RenderControlFully(const Parameter_c* p, int32_t frames);
  void SetRoutingModes(const Parameter_c* p);
  void FindBlockParameters();
  // routed: the piece has block or step routes. True when the record is
  // left as the piece before left it.
  bool SetBlockValues(const Parameter_c* p, bool routed);
  // The record holds this piece's block values, the parameters last read at
  // epoch, and no route moved it: SetBlockValues leaves it as it is.
  bool BlockValuesStand(uint32_t epoch) const;
  // The volume and pan controllers read as blockControls_ holds them.
  bool ControlsAsBefore() const;
  // known: the block values are those the record holds.
  void RefreshBlockValues(const Parameter_c* p, bool routed, bool known);
  void DeriveBlockValues(const Parameter_c* p, bool routed);
  void RunControlSteps(int32_t steps, float bend, bool recordKept);
  // The step loop; kRouted: step routes move the record every step;
  // recordKept: the record is as the piece before left it.
  template <bool kRouted>
  void RunSteps(int32_t steps, float bend, bool recordKept);
  // The held streams from the record before the step loop, those that
  // differ from what they hold (heldBits_, heldSteps_) for the piece's
  // steps, less those in `moved` (bits in held stream order), which the
  // step loop writes step by step.
  void WriteHeldStreams(int32_t steps, uint32_t moved);
  // The held streams whose fields the step routes write.
  uint32_t HeldMovedByRoutes() const;
  // After a run of steps (the ticks counted down): the segments that end
  // (segmentEnds: some modulator's ticks ran out) and the LFOs' rate offsets.
  // Without an event and with every LFO speed told, it has nothing to do.
  void EndModulatorRun(bool segmentEnds);
  // Every LFO's rate offset was last set from or checked against the
  // record's present speed.
  bool LfoSpeedsTold() const;
  // Whether the streams of the standing modulators (standBits_) hold this
  // piece's values for its steps already; notes what the piece writes.
  bool Standing(int32_t steps, float bend, bool recordKept);
  // Of the held and standing slots, those whose streams the step routes
  // and the modulators leave one value through a piece of steps steps;
  // those whose value may still flip the sign of a zero in zeroSigned.
  // Asked before the step loop, told to the hold after it wrote them
  // (TellStanding). sourcesStand: every step route's source holds one
  // value from the first step on, so the record the first step's routes
  // leave is every later step's. sourceQuads: the quads of modulator
  // outputs (four to a quad, in order) that hold a step route's source.
  // sourcesMove: a source is an output with an increment, which moves it
  // every step as a rule (the routes are then applied without asking).
  // sourcesOutputs: every source is a modulator output, which no control
  // tick moves.
  struct RoutedStand {
    uint32_t slots;
    uint32_t zeroSigned;
    bool sourcesStand;
    bool sourcesMove;
    bool sourcesOutputs;
    uint8_t sourceQuads;
  };
  RoutedStand StepRoutesStand(int32_t steps);
  // StepRoutesStand's slots for these standing outputs (sourcesStand false).
  RoutedStand FindRoutedStand(uint32_t standing) const;
  // Bits of the envelope and glide outputs that hold one value through a
  // piece of steps steps.
  uint32_t StandingOutputs(int32_t steps) const;
  void TellStanding(RoutedStand stand);
  // Of the standing outputs against standBits_: any bit that differs, and
  // below zero where one's ticks run out before the piece's last step.
  struct StandCheck {
    uint64_t differ;
    int32_t shortOf;
  };
  StandCheck CompareStanding(int32_t steps, float bend) const;
  // No bit of the standing outputs and the bend differs from standBits_.
  bool StandsAsBefore(float bend) const;
  // The held note's step loop: a piece whose streams all stand and in
  // which no modulator's segment ends before the last step as
  // RunSteps<false> would run it, any other by RunSteps<false>.
  void RunHeldSteps(int32_t steps, float bend);
  // One run of a held piece's steps, first to end (at most one follow of
  // the filters' cutoffs apart; kSettled: both filters' CutoffSettled),
  // and the runs of a longer piece.
  template <bool kSettled>
  void RunHeldFollow(int32_t first, int32_t end);
  void RunHeldFollows(int32_t steps);
  // The rest of a held piece where a segment ends within it (the ticks
  // counted down before output next), and where the piece follows the
  // filters more than once, an LFO speed is not told or a filter's cutoff
  // is not settled (segmentEnds: some modulator's ticks ran out).
  void RunHeldStepsEnding(int32_t next, int32_t steps, float bend);
  void RunHeldStepsOn(int32_t steps, bool segmentEnds);
  // TickSteps for a run that may be long.
  void TickMany(int32_t steps);
  void StepModulatorsBack();
  // The block values are derived afresh after the route lists change.
  void PieceListsChanged() override;
  // What a note start's route lists leave besides the lists themselves
  // (PieceListsChanged without what follows from the lists alone).
  void ForgetPieceState();
  // Builds the route lists where the note's parameters, their write epoch or
  // a source or destination moved since the voice's last build; else keeps
  // the lists, which would be built the same.
  void StartRoutes(const Parameter_c* p);
  // The audio half that the plain module set's (RenderAudio) is not: the
  // switches read where the parameters moved, then RenderModules.
  bool RenderAudioFully(int32_t frames);
  // The audio modules of a piece, by the module switches.
  bool RenderModules(int32_t frames);
  // The saturations and the ladder pair of both paths; Whole: frames is
  // VariatorBase_c::WholeGroups, asked by the caller.
  template <bool Whole>
  void RenderLadderPaths(int32_t frames);
  // The voice's finished answer after its modules, given the generators'.
  bool Finished(bool generatorsFinished);
  // The module switches a piece reads (bits below, shifted by layer or
  // path): they lie on lines of the parameter set a piece reads nothing else
  // from, so they are read again only after a parameter write.
  static constexpr uint32_t kLayerSwitch = 1;
  static constexpr uint32_t kLayerPan51Switch = 1 << 4;
  static constexpr uint32_t kPathSwitch = 1 << 6;
  // Beside the switches: layer 1 plays the oscillator and both paths the
  // classic filter. With layer 1 alone, both paths and no 5.1 panner, the
  // plain set (a sustained default note) that RenderAudio runs by name.
  static constexpr uint32_t kPlainModules = 1 << 8;
  static constexpr uint32_t kPlainSet = kLayerSwitch | kPathSwitch | (kPathSwitch << 1) | kPlainModules;
  static uint32_t ReadModuleSwitches(const Parameter_c* p);
  // The modules a piece runs by the switches: less the layers whose
  // generator would play nothing and report finished (each such layer's
  // request is taken here instead), and the 5.1 panners of layers off.
  uint32_t DropSilentLayers(uint32_t on);
  float MainPitchOffset();

  // Members in construction order.
  AdvLFO_c lfo_[kLfos];
  EnvADSFR_c envelope_[kEnvelopes];
  RampGlide_c glide_;
  OscAnalog4_c oscillator_[kLayers];
  SamTC3_c timeSampler_[kLayers];
  SamLoop_c loopSampler_[kLoopLayers];
  // Before the wavetables, which a sustained default note leaves alone: what
  // a piece reads of the first balance then lies on two lines, not three.
  Pan_c balance_[kLayers];
  SamWT_c wavetable_[kLayers];
  Pan51_c pan51_[4];
  Satur_c saturation_[kPaths];
  FilterMoogSI_c classicFilter_[kPaths];
  FilterFree_c alltypeFilter_[kPaths];
  DistSimp2_c distortion_;
  Amp_c amplifier_[kPaths];

  // What the audio half reads of the voice itself, on one line (the control
  // half reads the filters from it too). Per layer the generator chosen at
  // note start (the oscillator until then), per path the filter (the classic
  // one until then), where the ladder pair may wait, and the module switches
  // as of a parameter write epoch (known while the note's set is the one
  // they were read from, which makes that set non-null), less the silent
  // layers (known as long as the note and the rate), with the plain set's
  // bit (kPlainModules).
  alignas(64) Generator_c* activeGenerator_[kLayers] = {};
  VariatorTone_c* activeFilter_[kPaths] = {};
  DravoLadderBatch_c* ladderBatch_ = nullptr;
  DravoAlltypeBatch_c* alltypeBatch_ = nullptr;
  // The epoch, the known flag and the switches form one word (PlainWord),
  // the byte between them kept 0: the plain set's test is one compare.
  uint32_t modulesEpoch_ = 0;
  bool modulesKnown_ = false;
  uint8_t modulesSpare_ = 0;
  uint16_t moduleSwitches_ = 0;
  // Bit i: child i is a layer's generator or a path's filter, which a note
  // start passes by where its layer or path plays another (found as the
  // voice is made: the children never change).
  uint64_t choiceChildren_ = 0;
  // The word of the three above, and its value where the plain set is known
  // as of the epoch read.
  uint64_t ModulesWord() const;
  static constexpr uint64_t PlainWord(uint32_t epoch) {
    return epoch | (uint64_t{1} << 32) | (uint64_t{kPlainSet} << 48);
  }
  // The voice's own control streams (its audio half reads them after the
  // control halves of the voices after it have written theirs), each
  // starting a cache line: the 8 values of a 64-frame piece and the spare
  // ones lie on one line.
  // Measured by bench_product Sustain/*.
  static constexpr int32_t kStreamStride = StreamHold::kRowStride;
  static_assert(kStreamStride >= ControlStreamPool::kValues && kStreamStride % 16 == 0);
  alignas(64) float streams_[VoiceBusTable::kEntries][kStreamStride] = {};
  // Which streams hold one value through the piece, and the values, right
  // after the streams (HoldLink); slots below.
  alignas(64) StreamHold hold_;
  // The record, on a line of its own after the streams and their hold: a
  // piece whose record stands reads only fields from the path cutoffs on
  // (the control half's block values), which start its second line, and the
  // fields below go on from its last line. 32 voices' state does not stay in the data
  // cache between two pieces of one voice: every line read costs a miss.
  alignas(64) float record_[kRecordFields] = {};
  static_assert(kPathCutoff * sizeof(float) == 64);

  // What the control half reads every piece besides the record, right
  // after it, the modulator outputs last.
  // The held streams (their values below): how many steps from the first all
  // of them hold.
  int32_t heldSteps_ = 0;
  float baseCutoff_[kPaths] = {};
  float envelopeDepth_[kPaths] = {};
  // Where each filter envelope takes the cutoff: 0 inverted, else 1.
  float envelopeTarget_[kPaths] = {};
  // Whether blockEpoch_ and blockControls_ (kBlockValuesKnown: derived
  // without piece routes, no route lists built since) and routingEpoch_
  // (kRoutingKnown: equal to blockEpoch_ too, RenderControlFully) below
  // hold, and whether both paths have the classic filter (set where the
  // filters are chosen): one byte, which a held note's piece asks all of at
  // once (small, to fill the gap before the pointers).
  static constexpr uint8_t kBlockValuesKnown = 1;
  static constexpr uint8_t kRoutingKnown = 2;
  static constexpr uint8_t kClassicPaths = 4;
  // Derived with piece routes, which move the record after: the derived
  // values are in derivedRecord_ and derivedAmounts_ (never with
  // kBlockValuesKnown, so a held note's piece never sees it).
  static constexpr uint8_t kDerivedKept = 8;
  static constexpr uint8_t kBlockValuesKept = kBlockValuesKnown | kDerivedKept;
  static constexpr uint8_t kHeldKnown = kBlockValuesKnown | kRoutingKnown | kClassicPaths;
  uint8_t known_ = kClassicPaths;
  // Set where every LFO's speed is told (EndModulatorRun), cleared where
  // the record's speeds or what was told may move (a piece of the general
  // way, a note start, a record written from outside): while set,
  // LfoSpeedsTold holds. Clear, a run merely asks again.
  bool lfoSpeedsTold_ = false;
  // Set at note start: the instrument-global set (null while the voice has
  // played no note with one) and what the voice reads of its instrument.
  const Parameter_c* noteGlobals_ = nullptr;
  // The write epoch of the instance's sets (Attach), which every cache of
  // the voice is kept against.
  const ParameterEpoch_c* parameterEpoch_ = &ParameterEpoch_c::Unbound();
  const float* pitchWheel_ = zeros_;
  // The instrument's volume and pan controllers, one after the other: a
  // piece compares both as one word.
  const float* controls_ = zeros_;
  // The LFO speed each LFO's rate offset was last set from or checked
  // against (valid where known): an unchanged speed needs no check, which
  // spares a visit to the LFO objects every piece.
  float lfoSpeedTold_[kLfos] = {};
  bool lfoSpeedKnown_[kLfos] = {};
  // What the record's block values were last derived from besides the
  // note's own values (known while no route has moved the record since): the
  // parameters' write epoch and the instrument's volume and pan controllers.
  // A sustained note finds them unchanged piece after piece.
  uint32_t blockEpoch_ = 0;
  uint32_t blockControls_[2] = {};
  // What DeriveBlockValues left where piece routes then moved the record
  // (kDerivedKept): the next piece at the same epoch and controllers puts
  // these back rather than reading some forty parameters again.
  float derivedRecord_[kSampleStart] = {};
  float derivedAmounts_[kPlayedRoutes] = {};
  // The parameters' write epoch the routing modes were last set at (known
  // while the note's generators are those they were set for).
  uint32_t routingEpoch_ = 0;
  // The streams the standing modulators feed (layer amplitudes and pitches,
  // path gains) hold one value for standSteps_ steps from the first, as
  // computed from the record kept since, this bend and these modulator
  // values (kStandingOutputs order): a sustained note finds all unchanged
  // and rewrites none of the eight lines.
  static constexpr int32_t kStandingOutputs = 4;
  static constexpr int32_t kStandingOutput[kStandingOutputs] = {kGenEnv1, kGenEnv2, kGlideOutput, kAmpEnv};
  uint32_t standBits_[kStandingOutputs + 1] = {};
  int32_t standSteps_ = 0;
  ModulatorOutput_c modulatorOutput_[kModulators];

  // The values of the streams that only carry a record field, as last
  // written (kHeldStreamCount of them, then zeros). A sustained note writes
  // the same values piece after piece; rewriting them costs a store miss per
  // stream, as the streams of all voices do not stay in the data cache.
  static constexpr int32_t kHeldVectors = (kHeldStreamCount + 3) / 4;
  alignas(16) uint32_t heldBits_[4 * kHeldVectors] = {};

  float filterEnvelopeScale_[kPaths] = {};
  const InstrumentSlots* instruments_ = nullptr;
  SynGlo_c* settings_ = nullptr;
  DravoGlo_c* globals_ = nullptr;
  // Generator input mode of layer pair 1-2 and 3-4.
  int32_t routingMode_[2] = {};
  // The generators last told the modes, and the mode they were told.
  const Generator_c* modeTold_[kLayers] = {};
  int32_t modeToldValue_[2] = {};
  float spread_[kSpreadFields] = {};
  // What the controllers read before a note gives them (controls_ two).
  float zeros_[2] = {};
  // Looked up at note start, read when the block values are derived: the
  // spread switch of each layer's generator kinds (oscillator, time
  // sampler, wavetable) and each balance pan. The sets are fixed once
  // built, as noteGlobals_ is; null where the module has no such parameter.
  const Parameter_c* spreadSwitch_[kLayers][3] = {};
  const Parameter_c* balancePan_[kLayers] = {};
  // What the pointers above and tune_ were looked up for: the set, each
  // layer's generators' and balance's parameter sets, then the settings'.
  int32_t blockParametersSet_ = -1;
  const SynGlo_c* blockSettings_ = nullptr;
  const ParaSet_c* blockParaSets_[4 * kLayers + 1] = {};
  // "Glo Tune" (looked up at note start, null without a shell), as last
  // read and its pitch offset.
  const Parameter_c* tune_ = nullptr;
  int32_t tuneValue_ = -1;
  float tuneOffset_ = 0.0f;
  // Only Attach reads it: the modules keep the stream pointers it gives.
  VoiceBusTable busTable_;
  // Only pieces with step routes read it: kept off the lines every piece reads.
  float snapshot_[kRecordFields] = {};
  // Of the route lists (PieceListsChanged): the held streams whose fields
  // the step routes write (bits in held stream order), and StepRoutesStand's
  // slots as last found, for the key of its inputs (zero: none found).
  uint32_t heldMoved_ = 0;
  // What the route lists were last built from (StartRoutes).
  const Parameter_c* routesParameters_ = nullptr;
  uint32_t routesEpoch_ = 0;
  static constexpr uint64_t kStandKnown = uint64_t{1} << 63;
  uint64_t standKey_ = 0;
  RoutedStand standSlots_{};
  // Beside choiceChildren_, read by note starts only: the children set at
  // all, the layers' oscillators, the bit of each layer's generator and
  // path's filter now chosen, and of each kind by type number (0 where the
  // layer has none), with the kinds (LayerKinds).
  uint64_t presentChildren_ = 0;
  uint64_t oscillatorChildren_ = 0;
  uint64_t chosenChild_[kLayers + kPaths] = {};
  uint64_t layerKindChild_[kLayers][4] = {};
  Generator_c* layerKind_[kLayers][4] = {};
  uint64_t pathKindChild_[kPaths][2] = {};
  // The analog spread's width and the exactness (its bits) it was found
  // for, valid where known.
  uint32_t spreadExactness_ = 0;
  float spreadWidth_ = 0.0f;
  bool spreadWidthKnown_ = false;
  // The set and epoch the kinds were last chosen by (none while null).
  const Parameter_c* choiceParameters_ = nullptr;
  uint32_t choiceEpoch_ = 0;
  // ReadModuleSwitches of the set and epoch last read (none while null).
  const Parameter_c* switchesParameters_ = nullptr;
  uint32_t switchesEpoch_ = 0;
  uint32_t switchesRead_ = 0;
  // The instrument whose sources the voice registered last, and its step
  // value then (null before a note).
  const Instrument_c* sourcesOwner_ = nullptr;
  const float* sourcesStep_ = nullptr;
};
