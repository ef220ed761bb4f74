// Synth: the plug-in shell between our VST 2.4 layer and a product class.
//
// The product derives from Synth and passes its SynthConfig; everything the
// shell knows about the product arrives through that and through the virtual
// hooks below. Synth answers the VST calls and runs the life cycle (open,
// resume, suspend, close); the work is its parts'. The parts and their
// wiring are SynthParts, held behind one pointer; callers reach a part as
// Parts().X() (SynthParts.h is the table of contents of the shell). A part
// is handed the other parts it uses; what it asks of the plug-in (the
// product's hooks, the VST calls, the life cycle's gate) it asks through
// its own narrow hooks interface (PartHooks.h gathers them), which the
// Synth implements with the members of the same names, so a product's
// override is what runs and no part holds the Synth. Instruments and arpeggiators get the
// parts they call (SynthParts::ForInstruments), voices the InstrumentLink,
// modules the SignalGraph. Members
// a product overrides or names as an entry point stay here ("kept as hooks").
//
// Threads: the host's main (or another non-audio) thread drives the life
// cycle and queries; the audio thread runs the block, usually processEvents,
// and often setParameter between blocks. The audio side never waits for
// another thread (AudioGate, BlockRunner, DeferredChanges say how); what a
// change would load, allocate or tell the host is done on the idle side,
// which drains the idle queue under the Synth lock (IdleSide). Which thread
// is inside a host call, a value change or audio work is kept per thread
// (SynthThreadState, SynthScopes.h).
//
// Files: SynthConstruct/Lifecycle/Audio (construction, life cycle, the
// Synth's part of a block); the other Synth*.cpp are each the Synth's side
// of the part they name; SynthParts.cpp builds the parts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/vst/AudioEffectX.h"
#include "shell/HostIdentity.h"
#include "shell/PartHooks.h"
#include "shell/SynthConfig.h"
#include "shell/SynthScopes.h"
#include "shell/SynthThreadState.h"

class HoldData_c;
class Instrument_c;
class Lock_c;
class NoteC_c;
class Part_c;
class SynthParts;
class WaveSample_c;

class Synth : public AudioEffectX, public PartHooks {
 public:
  static constexpr int32_t kHostTextSize = HostIdentity::kTextSize;
  static constexpr int32_t kMidiChannels = 16;
  // Host texts (parameter names, labels, displays) hold at most this many characters.
  static constexpr int32_t kParameterTextChars = 23;

  Synth(audioMasterCallback audioMaster, const SynthConfig& config);
  ~Synth() override;

  // Every part of the shell, reached by its job (SynthParts.h lists them).
  SynthParts& Parts() { return *parts_; }
  const SynthParts& Parts() const { return *parts_; }

  // --- VST 2.4 operations ----------------------------------------------------
  void open() override;
  void close() override;
  void suspend() override;
  void resume() override;
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 frames) override;
  void processReplacing(float** in, float** out, VstInt32 frames) override;
  void process(float** in, float** out, VstInt32 frames) override;
  VstInt32 processEvents(VstEvents* events) override;
  VstInt32 fxIdle() override;

  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  bool beginEdit(VstInt32 index) override;
  bool endEdit(VstInt32 index) override;
  VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) override;
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  VstInt32 getNumMidiInputChannels() override { return kMidiChannels; }
  VstInt32 getNumMidiOutputChannels() override { return kMidiChannels; }
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  VstInt32 canDo(char* text) override;
  VstPlugCategory getPlugCategory() override { return kPlugCategSynth; }

  // --- Product interface: life cycle ----------------------------------------------
  void ReleaseResources();
  bool IsReady();
  void UpdateCanProcess() override;
  // The product writes its version display during open.
  virtual void UpdateVersionText() {}
  // Called by resume while nothing was loaded; the shell only marks it done.
  void LoadStartupBank() override;
  // Every note stops and queued notes are cancelled.
  void ResetAllNotes() override;
  // The host's block size changed (never on the audio thread): size buses here.
  virtual void OnBlockSizeChanged(int32_t /*frames*/) {}
  virtual void OnTimingChanged() {}
  // The folder of the plug-in library.
  const char* GetPluginFolder();

  // --- Product interface: host, outputs, block, transport, redraws ---------------
  // The host identity asks the host (construction and open).
  void DetectHost();
  int32_t GetHostId();
  // Kept as hooks: how many outputs the host really uses (first audio
  // block); the host's output buffers moved (the product re-points its bus).
  void ProbeConnectedOutputs() override;
  void OnOutputBuffersChanged() override {}
  // A piece of a block (at most the bus size), as the block core asks it.
  void ProcessBlock(int32_t frames) override;
  // Start of every block: the host's tempo and transport (SynthTransport.cpp).
  void PollHostTransport();
  // Every module of every row takes the tempo; then OnTimingChanged.
  virtual void SetTempo(double bpm);
  // The host's transport started or stopped (hooks without effect here).
  virtual void OnTransportStart() {}
  virtual void OnTransportStop() {}
  // Asks the host for its time information (filter: the VstTimeInfo flags
  // wanted) and keeps the answer; null when the host gives none.
  VstTimeInfo* FetchTimeInfo(int32_t filter);
  // Renders the instruments, then the effect parts, of one block.
  virtual void RenderInstruments(int32_t frames);
  void RefreshEditor() override;
  void RequestDisplayUpdate() override;
  // The product redraws what depends on an instrument's settings.
  void RefreshInstrument(int32_t /*instrument*/) override {}

  // --- Editor-side parameter calls (SynthParameters.cpp): a change (host
  // automation, or quiet for "Solo", "Mute" and editor-only indices), a step,
  // a text, a host index's display text (at most length - 1 characters) -------
  void setParameterAutomated(VstInt32 index, float value) override;
  void StepParameter(int32_t mapIndex, int32_t direction);
  void SetParameterFromText(int32_t mapIndex, const char* text) override;
  void GetParameterDisplayText(int32_t hostIndex, char* text, int32_t length);
  // Map index m is under the user's hand: its readouts are rewritten, under
  // every parameter lock (they read the value of any part and write texts).
  void TouchReadouts(int32_t mapIndex);

  // --- Editor notices and keys (SynthNotices.cpp): kept as hooks ------------------
  void UpdateEditorParametersOf(Part_c* owner, int32_t number, int32_t instrument, bool flag);
  VstIntPtr HandleWheel(VstInt32 index, VstIntPtr value, void* ptr, float distance);

  // --- Side effects and editor commands (ShellSideEffects, with the edit
  // instrument and the global tuning; SynthSideEffects.cpp) ----------------------
  // Kept as hooks around the shell's own: the reactions to a changed value
  // (number -1: all), the editor's commands, file parameters, first programs.
  void OnParameterChanged(int32_t set, Part_c* part, int32_t number) override;
  void OnEffectParameterChanged(int32_t /*effectPart*/, Part_c* /*part*/, int32_t /*number*/) override {}
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) override;
  bool IsFileParameter(const Part_c* part, int32_t number) override;
  void InitInstrumentPrograms(int32_t first, int32_t end) override;
  // Where the sample of loop sampler n's shown zone is kept; null: none.
  virtual const std::atomic<WaveSample_c*>* GetShownSampleHolder(int32_t /*loopSampler*/) { return nullptr; }
  void InitEffectParts(int32_t first, int32_t end) override { RefreshEffectParts(first, end); }
  void RefreshInstruments(int32_t first, int32_t end) override;
  void RefreshEffectParts(int32_t first, int32_t end) override;
  void RefreshEffectPart(int32_t /*part*/) override {}
  // Kept as hooks: preset files (loading answers the bytes applied, 0:
  // failed) and program steps (PresetFiles), the note the editor auditions.
  void SavePresetFile(int32_t instrument, const char* path) override;
  int32_t LoadPresetFile(int32_t instrument, const char* path) override;
  void StepInstrumentProgram(int32_t instrument, bool up) override;
  void AuditionNote(int32_t /*instrument*/, const NoteC_c& /*note*/) override {}

  // --- Programs, banks, preset files and folders (PresetFiles) ------------------
  void setProgram(VstInt32 program) override;
  void getProgramName(char* name) override;
  bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override;
  void setProgramName(char* name) override;
  // The number the host reads back as its program (getProgram).
  int32_t HostProgram() const override { return curProgram; }
  // The VST base's automation (the value set, the host told), not the
  // editor's own (setParameterAutomated here): a preset's marker change.
  void AutomateHostValue(int32_t hostIndex, float value) override;
  // Kept as a hook: a scanned data folder's first preset.
  void OnDataFolderScanned(const char* /*path*/) override {}

  // --- Stored programs and state chunks (ProgramSide) ---------------------------
  // Kept as hooks: the product captures its own, the loads' probes watch these.
  int32_t GetProgramChunk(int32_t slot, void** data) override;
  void ActivateInstrumentProgram(int32_t instrument) override;
  // Kept as hooks: whether a program block of an id no row has is skipped
  // silently; whether a program slot is captured (else stored empty).
  bool AcceptUnknownBlock(int32_t /*id*/) const override { return false; }
  bool CanCaptureProgram(int32_t /*slot*/) override { return true; }

  // --- Controller table and routing (ECS2_c, ControllerRouting) -----------------
  // The product's factory bindings (ECS2_c::AssignController with add set);
  // entered at every resume before the stored table, and by "Rest.Fact".
  void SetDefaultControllerAssignments() override {}
  // Kept as a hook: whether feedback of map index m is inverted (false here).
  bool IsParameterInverted(int32_t /*mapIndex*/) override { return false; }

  // --- Product interface: queues and idle (SynthQueues.cpp, IdleDispatch) -------
  void ProcessIdleQueue() override;
  void ProcessAudioCommand(const HoldData_c& record);
  void ProcessIdleCommand(HoldData_c& record);
  void HandleAudioRecord(const HoldData_c& record) override;
  void HandleProgramRecord(const HoldData_c& record) override;
  // The instrument that plays a note from the editor keyboard: its channel.
  int32_t InstrumentForNote(const NoteC_c& note);
  static void TimerTick(void* user, uint32_t message, uintptr_t timerId, uint32_t timeMs);

  // --- Instruments, mute and solo (InstrumentSlots, SoloMuteSwitches) ----------
  // Clamped to the table (negative gives 0); null before open or when unset.
  Instrument_c* GetInstrument(int32_t instrument) const;
  // A changed switch is applied only while the Synth can process; the editor redraws.
  void ApplySoloMute(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate) override;

  // --- Threads and host calls (SynthThreadState.h) ------------------------------
  // Whether the calling thread is inside a host or editor call of this Synth.
  bool InHostCall() const { return InHostCallOf(this); }
  // The editor's own calls on its thread count as host calls, like
  // HostCallScope; each Enter is matched by one Leave on the same thread.
  void EnterEditorCall();
  void LeaveEditorCall();

 protected:
  // Stops the idle side; the product's destructor calls it first so that no
  // timer tick reaches a half-destroyed object.
  void StopIdleSide();
  // Kept for the product's reactions: what this thread does for the Synth
  // (SynthThreadState.h); the reactions it leaves to the idle side are
  // posted through Parts().SideEffects().
  bool OnAudioSide() const { return OnAudioSideOf(this); }
  bool MustDeferFileWork() const { return MustDeferFileWorkOf(this); }
  // The instrument (kind 0) or effect part (kind 1) whose parameter lock
  // guards set s; null when it does not exist (SynthParameterCore.cpp).
  Lock_c* ParameterLockOf(int32_t kind, int32_t set) const override;

 private:
  // --- What only the Synth answers its parts (their hooks interfaces; the
  // rest of those interfaces are the public members above) ----------------------
  // The number the host reads back as its program.
  void SetHostProgram(int32_t program) override { curProgram = program; }
  // Controller feedback and other MIDI to the host; the host's pin query;
  // the host learns the output and input counts: at once off the audio side,
  // else from the idle side (PublishOutputCount); never without a host
  // (SynthOutputs.cpp).
  void SendEventsToHost(VstEvents* events) override;
  bool IsPortConnected(int32_t index) override;
  void AnnounceOutputCount() override;
  void PublishOutputCount() override;
  // After a bank landed (SynthPrograms.cpp): with the gate shut and no block
  // running, the edit instrument, the host's program number and the soloed
  // count follow the settings the bank brought.
  void SettleAfterBank() override;
  // The host's time information that bars and timing read (SynthTransport.cpp).
  const VstTimeInfo* BarTimeInfo() override;

  // Whether the configuration can be served (else never ready).
  bool configValid_ = false;
  // Every part of the shell and its wiring (SynthParts.h).
  std::unique_ptr<SynthParts> parts_;
};
