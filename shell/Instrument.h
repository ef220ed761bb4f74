// Instrument_c: one playing instrument inside the shell.
//
// MIDI for the instrument lands in a per-block list sorted by frame
// (QueueMidiEvent). Once per block Process walks that list: it renders the
// frames up to each event in pieces of at most 256 frames (voices through the
// shell's voice table, then RenderEffects) and applies the event at its frame
// (notes, pressure, bend, controllers, sustain, mono/legato). The instrument
// keeps the performance state that voices read by address: smoothed
// controllers, volume, pan, the general-purpose controllers and pressure.
//
// Threads: the audio thread alone owns the event list and the voices. Other
// threads hand their events over through a lock-free inbox (QueueMidiEvent),
// which the block walk takes in at its start. Inside the walk the audio
// thread only tries render locks A and B; a busy A silences the instrument
// for that call but keeps offsets, input pointers and phases moving. A
// loading thread holds A for as long as it loads and switches the event
// input off (EnableEventInput), which waits only for an event being applied
// at that moment and leaves dropping the queued events and stopping the
// voices to the audio thread, before it renders again. Of the events turned
// away meanwhile, releases and program requests outlast the load
// (LoadCarryOver): the audio thread applies them before the next event.
//
// Parameter-side setters (receive switches, polyphony, event input) never
// touch the note state directly: they store atomics and leave work for the
// audio thread, which does it at the start of the next block or event.
//
// Files: InstrumentIntake.cpp (construction, event list, MIDI messages),
// InstrumentControllers.cpp (controllers, pressure, sustain, receive
// switches), InstrumentNotes.cpp (note on/off, transpose, mono mode),
// InstrumentRender.cpp (block walk, pieces, smoothing, synced phases).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/MpscRing.h"
#include "framework/Note.h"
#include "framework/Part.h"
#include "platform/os/Lock.h"
#include "shell/InstrumentShell.h"
#include "shell/LoadCarryOver.h"
#include "shell/TimedMidiEvent.h"
#include "shell/ToneLinks.h"
#include "shell/VoiceSlot.h"

class InBuffer2_c;
class Tone_c;

class Instrument_c : public Part_c, public VoiceOwner_i, public ToneInstrument_i {
 public:
  static constexpr int32_t kMaxEvents = 384;
  static constexpr int32_t kMaxPieceFrames = 256;
  // Voices of a piece rendered half by half: the control halves of this
  // many, then their audio halves (see RenderVoices).
  static constexpr int32_t kPhaseVoices = 8;
  // Voices the walk hands out per call (RenderVoices): more than the
  // product's 32, so one call covers a piece; no more, as the arrays sit on
  // the audio thread's stack.
  static constexpr int32_t kWalkVoices = 40;
  static constexpr int32_t kChannels = 16;
  static constexpr int32_t kKeys = 128;
  static constexpr int32_t kControllers = 5;
  static constexpr int32_t kGeneralPurpose = 4;
  static constexpr int32_t kSyncPhases = 4;
  // Controller segments are 64 frames; a piece of 256 needs four, one spare.
  static constexpr int32_t kSegmentFrames = 64;
  static constexpr int32_t kSegmentSlots = 5;
  static constexpr uint32_t kNoStamp = 0xFFFFFFFFu;

  enum Controller : int32_t { kPitchBend = 0, kModWheel = 1, kBreath = 2, kFoot = 3, kExpression = 4 };

  explicit Instrument_c(int32_t outputChannels);
  ~Instrument_c() override;
  Instrument_c(const Instrument_c&) = delete;
  Instrument_c& operator=(const Instrument_c&) = delete;

  // Synced phases back to 0, then the group resume.
  void Resume() override;

  // The module note hooks stay reachable beside the instrument's own.
  using Part_c::NoteOff;
  using Part_c::NoteOn;
  using Part_c::StartNote;

  // --- Virtual operations, in order ----------------------------------------
  // Binds the instrument to the shell's parts it calls (the Synth hands
  // SynthParts::ForInstruments()); an unbound shell leaves it unbound.
  virtual void Setup(const InstrumentShell& shell, int32_t index, int32_t maxPolyphony, bool directStart);
  virtual void AdvanceSyncPhases(int32_t frames);
  virtual bool GetTransportPosition(int32_t* barFrames, int32_t* position);
  virtual void AlignSyncPhases(const NoteC_c& note);
  // Any thread, never blocks: hands the event to the next block walk. Frames
  // outside 0.. are clamped to 0; a null message is skipped; beyond
  // kMaxEvents waiting events the new one is dropped.
  virtual void QueueMidiEvent(int32_t frame, const uint8_t* midi);
  // Any thread, never blocks: an event dropped before it reached the
  // instrument; what of it must outlast a load is kept (LoadCarryOver) and
  // applied by the first block that takes events again.
  void TurnAwayMidiEvent(const uint8_t* midi);
  virtual void RenderEffects(int32_t frames);
  virtual void ProcessWithEvents(int32_t frames);
  virtual void Process(int32_t frames);
  virtual void EnableEventInput(bool on);
  // A load's hold on the event input: while any hold lasts the instrument
  // takes no events, as with the input off. Holds nest and may come from
  // several threads at once (two loads), so an ending load never opens the
  // input under another that is still loading.
  void HoldEventInput();
  void ReleaseEventInput();
  virtual void AllNotesOffAndReset();
  virtual void HandleMidiMessage(const uint8_t* midi, bool testZone);
  virtual void SetSustain(int32_t channel, bool down);
  virtual void ControlChange(int32_t channel, int32_t controller, int32_t value);
  virtual void ClearKey(const NoteC_c& note);
  virtual void SetChannelPressure(float pressure);
  virtual void RampControllers(int32_t frames);
  // Final: the voice walk restarts the ramp for every voice, in line.
  virtual void RestartControllerRamp() final;
  virtual void NextControllerStep(int32_t voiceIndex, Tone_c* voice);
  virtual void EndControllerRamp();
  // Step offset for another instrument's arpeggiator (earlier: the asker
  // renders after this one); only an instrument with a sequencer has one.
  virtual float GetStepSyncOffset(bool /*earlier*/, int32_t /*resolution*/) { return 0.0f; }
  // The arpeggiator's step value, which voices keep the address of; none
  // without an arpeggiator. Asked at every note start, so no cast finds it.
  virtual const float* GetStepValuePtr() const { return nullptr; }
  virtual bool SetPolyphony(int32_t n);
  virtual int32_t GetPolyphony() { return polyphony_.load(std::memory_order_relaxed); }
  virtual bool IsChannelSingleNote(int32_t channel);
  virtual int32_t GetChannelLastNote(int32_t channel);
  virtual void SetChannelSingleNote(int32_t channel, bool single);
  virtual void SetChannelLastNote(int32_t channel, int32_t note);
  virtual void SetOutputChannel(int32_t first);
  virtual int32_t StartNote(const NoteC_c& note, const NoteC_c& played);
  virtual void StopNote(const NoteC_c& note);
  virtual void RenderLocked(int32_t frames);
  virtual void ReleaseSustainedNotes(int32_t channel);
  virtual bool HoldNoteOff(const NoteC_c& note);
  virtual void AllNotesOff(int32_t channel);
  virtual InBuffer2_c* GetBlockListenerA(int32_t /*i*/) { return nullptr; }
  virtual InBuffer2_c* GetBlockListenerB(int32_t /*i*/) { return nullptr; }
  virtual void RenderFrames(int32_t frames);
  virtual void RenderPiece(int32_t frames);
  virtual void NoteOff(const NoteC_c& note);
  virtual void NoteOn(const NoteC_c& note);
  virtual void ResetState();
  virtual void MonoNoteOff(const NoteC_c& note);
  virtual int32_t GetLegatoVelocity(const NoteC_c& note);

  // --- Setters of the parameter side (any thread, no lock) ------------------
  void SetReceiveModWheel(bool on);
  void SetReceiveAftertouch(bool on);
  void SetReceiveSustain(bool on);
  void SetTranspose(int32_t semitones) { transpose_.store(semitones, std::memory_order_relaxed); }
  // Phase increment per frame for phase i (0..3).
  void SetSyncPhaseRate(int32_t i, double increment);
  void SetSyncPhase(int32_t i, double phase);

  // --- Locks ---------------------------------------------------------------
  Lock_c& GetRenderLockA() { return renderLockA_; }
  Lock_c& GetRenderLockB() { return renderLockB_; }

  // --- State the voices, the voice table and the product read ----------------
  // Current smoothed controllers, in Controller order; voices keep the address.
  const float* GetControllerValues() const { return current_; }
  float GetControllerValue(int32_t c) const { return c >= 0 && c < kControllers ? current_[c] : 0.0f; }
  float GetControllerTarget(int32_t c) const { return c >= 0 && c < kControllers ? target_[c] : 0.0f; }
  const float* GetGeneralPurposeValues() const { return generalPurpose_; }
  const float* GetVolumePtr() const { return &volume_; }
  const float* GetPanPtr() const { return &pan_; }
  float GetVolume() const { return volume_; }
  float GetPan() const { return pan_; }
  float GetChannelPressure() const { return pressure_.load(std::memory_order_relaxed); }
  float GetAlternatingSign() const { return alternatingSign_; }
  bool IsLegato() const { return legato_.load(std::memory_order_relaxed); }
  void SetLegato(bool on) { legato_.store(on, std::memory_order_relaxed); }
  bool IsMono() const { return mono_.load(std::memory_order_relaxed); }
  int32_t GetMaxPolyphony() const { return maxPolyphony_; }
  bool IsDirectStart() const { return directStart_; }

  // --- VoiceOwner_i: kept by the voice table --------------------------------
  int32_t GetSoundingVoices() const override { return soundingVoices_.load(std::memory_order_relaxed); }
  void SetSoundingVoices(int32_t n) override { soundingVoices_.store(n, std::memory_order_relaxed); }
  void SetVoiceStarted(bool on) override { voiceStarted_.store(on, std::memory_order_relaxed); }
  void SetSingleNoteFlag(int32_t channel, bool single) override { SetChannelSingleNote(channel, single); }
  bool GetVoiceStarted() const { return voiceStarted_.load(std::memory_order_relaxed); }

  // --- ToneInstrument_i: read by the voice base -----------------------------
  float GetVoicePressure() const override { return GetChannelPressure(); }
  float GetVoiceAlternateSign() const override { return alternatingSign_; }
  void VoiceControllerStep(int32_t voiceIndex, Tone_c* voice) override { NextControllerStep(voiceIndex, voice); }
  Instrument_c* AsInstrument() override { return this; }
  bool IsInstrumentActive() const { return active_.load(std::memory_order_relaxed); }
  void SetInstrumentActive(bool on) { active_.store(on, std::memory_order_relaxed); }
  bool IsAlwaysProcess() const { return alwaysProcess_; }

  int32_t GetIndex() const { return index_; }
  const InstrumentShell& GetShell() const { return shell_; }
  int32_t GetOutputChannelCount() const { return outputChannels_; }
  int32_t GetFirstOutputChannel() const { return firstOutput_; }
  int32_t GetEndOutputChannel() const { return endOutput_; }
  int32_t GetTranspose() const { return transpose_.load(std::memory_order_relaxed); }
  bool IsEventInputEnabled() const { return eventInput_.load(std::memory_order_relaxed); }
  // Something turned away is kept for the first block that takes events.
  bool HasKeptEvents() const { return carryOver_.Pending(); }
  // The input is on and no load holds it.
  bool AcceptsEvents(std::memory_order order) const { return eventInput_.load(order) && inputHolds_.load(order) == 0; }
  bool GetReceiveModWheel() const { return receiveModWheel_.load(std::memory_order_relaxed); }
  bool GetReceiveAftertouch() const { return receiveAftertouch_.load(std::memory_order_relaxed); }
  bool GetReceiveSustain() const { return receiveSustain_.load(std::memory_order_relaxed); }
  bool IsSustainDown(int32_t channel) const;
  int32_t GetHeldNoteOffCount() const { return heldCount_; }
  // Events handed in and not yet taken by a block walk (the walk applies
  // all it takes within the block, so between blocks this is everything
  // waiting).
  int32_t GetEventCount() const { return static_cast<int32_t>(inbox_.Size()); }
  int32_t GetFrameOffset() const { return frameOffset_; }
  int32_t GetParameterNumber() const { return parameterNumber_; }
  double GetSyncPhase(int32_t i) const {
    return i >= 0 && i < kSyncPhases ? phase_[i].load(std::memory_order_relaxed) : 0.0;
  }
  double GetSyncPhaseRate(int32_t i) const {
    return i >= 0 && i < kSyncPhases ? phaseIncrement_[i].load(std::memory_order_relaxed) : 0.0;
  }
  bool ArePhasesRunning() const { return phasesRunning_.load(std::memory_order_relaxed); }
  int32_t GetSegmentCount() const { return segmentCount_; }
  // Key table entry of an incoming key (mono mode).
  uint32_t GetKeyStamp(int32_t key) const { return key >= 0 && key < kKeys ? keyStamp_[key] : kNoStamp; }
  const NoteC_c* GetKeyNote(int32_t key) const { return key >= 0 && key < kKeys ? &keyNote_[key] : nullptr; }

 protected:
  // The input was just switched off or held: events handed in so far are
  // dropped and the voices stopped by the audio thread before it renders
  // again; returns once no event of the old input is being applied.
  virtual void StopTakingEvents();
  // Work the parameter side leaves for the audio thread.
  enum PendingWork : uint32_t {
    kPendingClearKeys = 1u << 0,
    kPendingReleaseSustain = 1u << 1,
    kPendingModWheelOff = 1u << 2,
    kPendingDropEvents = 1u << 3,
    kPendingStopVoices = 1u << 4,
  };
  // An event in the inbox with the input generation it was handed in under;
  // switching the input off starts a new generation and the old one is dropped.
  struct HandedEvent {
    TimedMidiEvent event;
    uint32_t generation = 0;
  };
  void RequestWork(uint32_t bits) { pendingWork_.fetch_or(bits, std::memory_order_acq_rel); }
  // Runs the requested work; audio thread (or with the event lock held).
  // True when the work dropped the event list (a load began since).
  bool RunPendingWork();
  // Decodes and applies one message (HandleMidiMessage's body).
  void ApplyMessage(const uint8_t* midi, bool testZone);
  // An event the input turns away: what of it must outlast the load is kept.
  void KeepThroughLoad(const TimedMidiEvent& event);
  // Audio thread, input open: what the last load kept, before any new event.
  void ApplyKeptEvents();
  // A program or bank asked for by MIDI, for the idle side to load.
  void PostSelection(char code, int32_t value);
  // Moves the inbox into the sorted event list (audio thread).
  void TakeHandedIn();
  // Sorted insert after every event of an equal frame (audio thread).
  void InsertEvent(const TimedMidiEvent& event);
  void ClearKeyTable();
  // One piece of RenderLocked: rendered when lock A was taken, otherwise only
  // the phases move; bus offsets and input pointers follow either way.
  void StepPiece(int32_t frames, bool render);
  // Every sounding voice of the instrument renders the piece; finished
  // voices are freed.
  void RenderVoices(int32_t frames);
  // Every bus of listener lists A and B.
  void AdvanceListeners(int32_t frames);
  void ResetListeners();
  // Sounding note of an incoming key: transposed, folded into 0..120.
  int32_t SoundingKey(int32_t key) const;
  // Coefficient of one smoothing step towards the target.
  float SmoothingCoefficient() const;

  // Performance state the voices read (1..4).
  std::atomic<float> pressure_{0.0f};
  float current_[kControllers] = {};
  float volume_ = 0.0f;
  float pan_ = 0.0f;
  float generalPurpose_[kGeneralPurpose] = {};
  float defaultExpression_ = 1.0f;
  // Kept by the voice table (5, 7).
  std::atomic<int32_t> soundingVoices_{0};
  std::atomic<bool> active_{true};
  bool alwaysProcess_ = false;
  std::atomic<bool> voiceStarted_{false};
  std::atomic<bool> legato_{false};
  // Synced phases (9) and their increments (18).
  // Atomic: the product sets rates and zeroes phases from the parameter side.
  std::atomic<double> phase_[kSyncPhases] = {};
  bool align_[kSyncPhases] = {};
  std::atomic<double> phaseIncrement_[kSyncPhases] = {};
  std::atomic<bool> phasesRunning_{false};
  int32_t index_ = -1;
  // The shell's parts, held here rather than behind a pointer: a call reads
  // its part from the instrument, whose address every walk holds.
  InstrumentShell shell_;
  // Note-offs held by the sustain pedal (11).
  int32_t heldCount_ = 0;
  std::unique_ptr<NoteC_c[]> held_;
  int32_t heldCapacity_ = 0;
  int32_t outputChannels_ = 1;
  // Controller segments (13, 25).
  float segment_[kControllers][kSegmentSlots] = {};
  int32_t segmentIndex_ = 0;
  // The shell's voice halves, taken each piece (RenderVoices).
  ShellVoice_c::Halves halves_ = ShellVoice_c::ByTable();
  int32_t segmentCount_ = 0;
  // The ramp's coefficients and the rate (2 / rate) they were taken from
  // (the constructor takes them from the rate it starts with).
  float rampRateKey_ = 0.0f;
  float rampA_ = 1.0f;
  float rampB_ = 0.0f;
  bool sustain_[kChannels] = {};
  int32_t maxPolyphony_ = 1;
  bool directStart_ = false;
  bool singleNote_[kChannels] = {};
  int32_t lastNote_[kChannels] = {};
  // Event list (17, 19): the audio thread's own.
  TimedMidiEvent events_[kMaxEvents] = {};
  int32_t eventCount_ = 0;
  // Events of the list before this index are applied (or being applied).
  int32_t walked_ = 0;
  MpscRing<HandedEvent> inbox_{kMaxEvents};
  std::atomic<uint32_t> inputGeneration_{0};
  // Raised while the audio thread applies one event.
  std::atomic<int32_t> applying_{0};
  Lock_c renderLockA_;
  Lock_c renderLockB_;
  float alternatingSign_ = -1.0f;
  // Receive switches and transpose (21).
  std::atomic<bool> receiveModWheel_{true};
  bool receivePitchWheel_ = true;
  std::atomic<bool> receiveAftertouch_{true};
  std::atomic<bool> receiveSustain_{true};
  std::atomic<int32_t> transpose_{0};
  std::atomic<int32_t> polyphony_{1};
  std::atomic<bool> mono_{true};
  // Key table of incoming keys, mono mode only (23). A key's stamp is its
  // place in the order the keys arrived, not a time: keys that arrive within
  // one tick of a clock (a chord in one block) keep their order whatever
  // the clock does, so the same input always restarts the same key.
  uint32_t keyStamp_[kKeys] = {};
  uint32_t keyOrder_ = 0;
  NoteC_c keyNote_[kKeys];
  std::atomic<float> lastPressure_{0.0f};
  float target_[kControllers] = {};
  int32_t firstOutput_ = 0;
  int32_t endOutput_ = 1;
  // Registered-parameter reader (27).
  bool parameterPairState_ = true;
  int32_t parameterNumber_ = -1;
  std::atomic<bool> eventInput_{true};
  std::atomic<int32_t> inputHolds_{0};
  // Releases and program requests that came while the input was held.
  LoadCarryOver carryOver_;
  int32_t frameOffset_ = 0;
  std::atomic<uint32_t> pendingWork_{0};
};
