// Synth: the plug-in shell between our VST 2.4 layer and a product class.
//
// The product derives from Synth and passes its SynthConfig; everything the
// shell knows about the product arrives through that and through the virtual
// hooks below. Synth itself answers the VST calls, runs the life cycle
// (open, resume, suspend, close) and wires its parts together; the work is
// theirs. The data members below are the table of contents: one part per
// job, each with its own header, handed only the parts it needs. A part that
// must reach the product's hooks does so through a small XxxHooks_i that
// Synth implements privately (the last block of this class). Instruments,
// voices and arpeggiators get the InstrumentLink, modules the SignalGraph,
// never the Synth. Members a product or the editor names as an entry point
// stay as one-line forwarders ("kept as hooks").
//
// Threads: the host's main (or another non-audio) thread drives the life
// cycle and queries; the audio thread runs the block, usually
// processEvents, and often setParameter between blocks. The thread of the
// last block is the audio thread (AudioThreadRecord) and its host calls are
// audio-side work too. The audio side never waits for another thread: it
// raises its in-process count before it reads can-process (AudioGate), host
// MIDI reaches it through a lock-free list, it posts through lanes of its
// own, it only tries a parameter lock (a busy one waits for the next block:
// DeferredChanges), and what a change would load, allocate or tell the host
// is done on the idle side. The idle side (host idle, the editor's idle or
// the 25 ms timer) drains the idle queue under the Synth lock. Which thread
// is inside a host call, a value change or audio work is kept per thread
// (SynthThreadState, SynthScopes.h), never in one shared counter.
//
// Notes: host MIDI waits in the pending list until the next block, which
// knows its length, so each piece of a split block hands each instrument
// its own events at the right frames (BlockRunner). The instruments come
// back through their link (NotePath); PolyNoteTable_c says which voice plays
// what.
//
// Files: SynthConstruct/Lifecycle/Audio (construction, life cycle, the
// Synth's part of a block), SynthOutputs, SynthTransport, SynthMidi(Solo)
// and SynthVoicesBulk (ports, host time, instrument tables, solo and mute,
// bulk note resets), SynthParameterCore/Parameters/Notices (value calls),
// SynthPrograms, SynthControllers, SynthSideEffects, SynthQueues (each the
// Synth's side of the part it names).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/CmdBuffer.h"
#include "framework/Disk.h"
#include "framework/ModuleManager.h"
#include "platform/os/Lock.h"
#include "platform/os/OsLib.h"
#include "platform/vst/AudioEffectX.h"
#include "shell/AudioGate.h"
#include "shell/AudioPatchBay.h"
#include "shell/AudioPorts.h"
#include "shell/AudioThreadRecord.h"
#include "shell/BlockRunner.h"
#include "shell/CommandPost.h"
#include "shell/CommandQueues.h"
#include "shell/ControlStream.h"
#include "shell/ControllerRouting.h"
#include "shell/ControllerTableOwner.h"
#include "shell/DeferredChanges.h"
#include "shell/ECS2.h"
#include "shell/EditorLink.h"
#include "shell/EditorNotices.h"
#include "shell/HostIdentity.h"
#include "shell/HostTransport.h"
#include "shell/IdleDispatch.h"
#include "shell/IdleSide.h"
#include "shell/InstrumentLink.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/MidiRouter.h"
#include "shell/ModuleSide.h"
#include "shell/ModuleTable.h"
#include "shell/NoteFreqTable.h"
#include "shell/NotePath.h"
#include "shell/ParameterMap.h"
#include "shell/ParameterReadouts.h"
#include "shell/ParameterValueCore.h"
#include "shell/PolyNoteTable.h"
#include "shell/PresetFiles.h"
#include "shell/ProgramSide.h"
#include "shell/ShellSideEffects.h"
#include "shell/SignalGraph.h"
#include "shell/SoloMuteSwitches.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"
#include "shell/SynthScopes.h"
#include "shell/SynthThreadState.h"
#include "shell/SysGlo.h"
#include "shell/ToneLinks.h"
#include "shell/VoiceDriver.h"
#include "shell/VoiceTable.h"

class Instrument_c;
class WaveSample_c;

class Synth : public AudioEffectX,
              private ModuleSideHooks_i,
              private ControllerTableHooks_i,
              private ProgramHooks_i,
              private SideEffectsHooks_i,
              private ControllerRoutingHooks_i,
              private ParameterReadoutsHooks_i,
              private IdleDispatchHooks_i,
              private ParameterValueHooks_i,
              private AudioPortHooks_i,
              private BlockRunnerHooks_i,
              private InstrumentLinkHooks_i {
 public:
  static constexpr int32_t kHostTextSize = HostIdentity::kTextSize;
  static constexpr int32_t kMidiChannels = 16;
  // Host texts (parameter names, labels, displays) hold at most this many characters.
  static constexpr int32_t kParameterTextChars = 23;

  Synth(audioMasterCallback audioMaster, const SynthConfig& config);
  ~Synth() override;

  // --- VST 2.4 operations ----------------------------------------------------
  void open() override;
  void close() override;
  void suspend() override;
  void resume() override;
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 frames) override;
  void processReplacing(float** in, float** out, VstInt32 frames) override { blocks_.Replacing(in, out, frames); }
  void process(float** in, float** out, VstInt32 frames) override { blocks_.Accumulating(in, out, frames); }
  VstInt32 processEvents(VstEvents* events) override { return blocks_.Intake(events); }
  VstInt32 fxIdle() override;

  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  bool beginEdit(VstInt32 index) override;
  bool endEdit(VstInt32 index) override;
  VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) override;
  VstInt32 getChunk(void** data, bool isPreset) override { return programs_.GetChunk(data, isPreset); }
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override {
    return programs_.SetChunk(data, byteSize, isPreset);
  }

  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override {
    return ports_.GetPinProperties(index, properties);
  }
  VstInt32 getNumMidiInputChannels() override { return kMidiChannels; }
  VstInt32 getNumMidiOutputChannels() override { return kMidiChannels; }
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  VstInt32 canDo(char* text) override;
  VstPlugCategory getPlugCategory() override { return kPlugCategSynth; }

  // --- Product interface: life cycle ----------------------------------------------
  virtual void ReleaseResources();
  virtual bool IsReady();
  virtual void UpdateCanProcess();
  // The product writes its version display during open.
  virtual void UpdateVersionText() {}
  // Called by resume while nothing was loaded; the shell only marks it done.
  virtual void LoadStartupBank();
  // Every note stops and queued notes are cancelled.
  virtual void ResetAllNotes();
  // The host's block size changed (never on the audio thread): size buses here.
  virtual void OnBlockSizeChanged(int32_t frames) {}
  virtual void OnTimingChanged() {}
  // The folder of the plug-in library.
  const char* GetPluginFolder();

  // --- Product interface: identity and outputs -----------------------------------
  // Kept as a hook: the host identity asks the host.
  virtual void DetectHost();
  virtual int32_t GetHostId() { return host_.Id(); }
  const HostIdentity& Host() const { return host_; }
  // The outputs, their buffers and the shell's own inputs (AudioPorts).
  AudioPorts& Ports() { return ports_; }
  const AudioPorts& Ports() const { return ports_; }
  // Kept as hooks: how many outputs the host really uses (first audio
  // block); the host's output buffers moved (the product re-points its bus).
  virtual void ProbeConnectedOutputs() { ports_.ProbeConnectedOutputs(); }
  virtual void OnOutputBuffersChanged() {}
  virtual void ProcessBlock(int32_t frames);
  // Start of every block: the host's tempo and transport (SynthTransport.cpp).
  virtual void PollHostTransport();
  // Every module of every row takes the tempo; then OnTimingChanged.
  virtual void SetTempo(double bpm);
  // The host's transport started or stopped (hooks without effect here).
  virtual void OnTransportStart() {}
  virtual void OnTransportStop() {}
  // Asks the host for its time information (filter: the VstTimeInfo flags
  // wanted) and keeps the answer; null when the host gives none.
  VstTimeInfo* FetchTimeInfo(int32_t filter);
  // The host's tempo and time information as the last block kept them.
  const HostTransport& Transport() const { return transport_; }
  // Renders the instruments, then the effect parts, of one block.
  virtual void RenderInstruments(int32_t frames);
  // Events that passed the gate and the MIDI-input flag: kept for the next block.
  virtual void TakeEvents(VstEvents* events) { blocks_.TakeEvents(events); }
  virtual void RefreshEditor();
  virtual void RequestDisplayUpdate();

  // --- Signal graph, module files and services (SignalGraph: rows, routes,
  // module copies; ModuleSide: what the module layer asks of the shell) -------
  SignalGraph& Graph() { return graph_; }
  ModuleSide& Modules() { return modules_; }
  ModuleManager_c& GetModuleManager() { return moduleManager_; }
  // The product redraws what depends on an instrument's settings.
  virtual void RefreshInstrument(int32_t instrument) {}

  // --- Parameter map and the value core (ParameterValueCore: the value calls
  // keep their names there; its hooks are private below) -------------------------
  // Filled by the product's open; null-safe to read at any time.
  ParameterMap& GetParameterMap() { return parameterMap_; }
  const ParameterMap& GetParameterMap() const { return parameterMap_; }
  ParameterValueCore& ValueCore() { return valueCore_; }

  // --- Editor-side parameter calls (SynthParameters.cpp): the editor's change
  // of map index a (host automation, or a quiet change for "Solo", "Mute" and
  // editor-only indices; the edit instrument and the readouts follow), a
  // step, a text (a change of the value core), the display text of host
  // index h (at most length - 1 characters) ----------------------------------------
  void setParameterAutomated(VstInt32 index, float value) override;
  void StepParameter(int32_t mapIndex, int32_t direction);
  void SetParameterFromText(int32_t mapIndex, const char* text) override;
  void GetParameterDisplayText(int32_t hostIndex, char* text, int32_t length);

  // --- Editor notices, readouts, keys (SynthNotices.cpp): kept as hooks ----------
  // The product stores its editor's link in the notices; null runs headless.
  EditorNotices& Notices() { return notices_; }
  void UpdateEditorParametersOf(Part_c* owner, int32_t number, int32_t instrument, bool flag);
  ParameterReadouts& Readouts() { return readouts_; }
  VstIntPtr HandleWheel(VstInt32 index, VstIntPtr value, void* ptr, float distance);

  // --- Side effects and editor commands (ShellSideEffects, with the edit
  // instrument and the global tuning; SynthSideEffects.cpp) ----------------------
  ShellSideEffects& SideEffects() { return sideEffects_; }
  // Kept as hooks around the shell's own: the reactions to a changed value
  // (number -1: all), the editor's commands, file parameters, first programs.
  virtual void OnParameterChanged(int32_t set, Part_c* part, int32_t number);
  virtual void OnEffectParameterChanged(int32_t effectPart, Part_c* part, int32_t number) {}
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) override;
  virtual bool IsFileParameter(const Part_c* part, int32_t number);
  virtual void InitInstrumentPrograms(int32_t first, int32_t end);
  // Where the sample of loop sampler n's shown zone is kept; null: none.
  virtual const std::atomic<WaveSample_c*>* GetShownSampleHolder(int32_t loopSampler) { return nullptr; }
  virtual void InitEffectParts(int32_t first, int32_t end) { RefreshEffectParts(first, end); }
  virtual void RefreshInstruments(int32_t first, int32_t end);
  virtual void RefreshEffectParts(int32_t first, int32_t end);
  virtual void RefreshEffectPart(int32_t part) {}
  // Kept as hooks: preset files (loading answers the bytes applied, 0:
  // failed) and program steps (PresetFiles), the note the editor auditions.
  void SavePresetFile(int32_t instrument, const char* path) override { presets_.SavePresetFile(instrument, path); }
  int32_t LoadPresetFile(int32_t instrument, const char* path) override {
    return presets_.LoadPresetFile(instrument, path);
  }
  void StepInstrumentProgram(int32_t instrument, bool up) override { presets_.StepInstrumentProgram(instrument, up); }
  void AuditionNote(int32_t instrument, const NoteC_c& note) override {}

  // --- Programs, banks, preset files and folders (PresetFiles) ------------------
  PresetFiles& Presets() { return presets_; }
  void setProgram(VstInt32 program) override { presets_.SetProgram(program); }
  void getProgramName(char* name) override { presets_.GetProgramName(name); }
  bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override {
    return presets_.GetProgramNameIndexed(index, text);
  }
  void setProgramName(char* name) override { presets_.SetProgramName(name); }
  // Kept as a hook: a scanned data folder's first preset.
  virtual void OnDataFolderScanned(const char* path) {}

  // --- Stored programs and state chunks (ProgramSide) ---------------------------
  ProgramSide& Programs() { return programs_; }
  // Kept as hooks: the product captures its own, the loads' probes watch these.
  virtual int32_t GetProgramChunk(int32_t slot, void** data) { return programs_.GetProgramChunk(slot, data); }
  virtual void ActivateInstrumentProgram(int32_t instrument) { programs_.ActivateInstrumentProgram(instrument); }
  // Kept as hooks: whether a program block of an id no row has is skipped
  // silently; whether a program slot is captured (else stored empty).
  virtual bool AcceptUnknownBlock(int32_t id) const { return false; }
  virtual bool CanCaptureProgram(int32_t slot) { return true; }

  // --- Controller table (ControllerTableOwner answers what it asks) -----------
  // The shell's own table of controller assignments, installed as the
  // controller table at construction.
  ECS2_c& GetControllerTable() { return ecs2_; }
  // The product's factory bindings (ECS2_c::AssignController with add set);
  // entered at every resume before the stored table, and by "Rest.Fact".
  virtual void SetDefaultControllerAssignments() {}

 private:
  // ModuleSideHooks_i, ControllerTableHooks_i: the host's program, the product's hooks.
  void HostProgramChanged(int32_t program) override { curProgram = program; }
  void InstrumentRefresh(int32_t instrument) override { RefreshInstrument(instrument); }
  void EditorRefresh() override { RefreshEditor(); }
  void FactoryAssignments() override { SetDefaultControllerAssignments(); }

 public:
  // --- Controllers, system messages (ControllerRouting, SynthControllers.cpp) ---
  ControllerRouting& Controllers() { return controllers_; }
  // Kept as a hook: whether feedback of map index m is inverted (false here).
  virtual bool IsParameterInverted(int32_t mapIndex) { return false; }

  // --- Product interface: queues and idle (SynthQueues.cpp, IdleDispatch) -------
  virtual void ProcessIdleQueue();
  virtual void ProcessAudioCommand(const HoldData_c& record) { dispatch_.RunAudioRecord(record); }
  virtual void ProcessIdleCommand(HoldData_c& record) { dispatch_.RunIdleRecord(record); }
  void HandleAudioRecord(const HoldData_c& record) override;
  void HandleProgramRecord(const HoldData_c& record) override;
  // Posting: PostIdleCommand, PostAudioCommand and PostNote (CommandPost has the rules).
  CommandPost& Post() { return post_; }
  // The instrument that plays a note from the editor keyboard: its channel.
  virtual int32_t InstrumentForNote(const NoteC_c& note) { return note.channel; }
  static void TimerTick(void* user, uint32_t message, uintptr_t timerId, uint32_t timeMs);

  // --- MIDI routing, zones and layer gain (MidiRouter, audio thread) -------------
  MidiRouter& Midi() { return midi_; }

  // --- Mute and solo (SoloMuteSwitches) -----------------------------------------
  SoloMuteSwitches& Solo() { return soloMute_; }
  // A changed switch is applied only while the Synth can process; the editor redraws.
  void ApplySoloMute(int32_t instrument, bool soloChanged, int32_t first, int32_t last, bool alternate);

  // --- Notes, voices and instruments (audio thread, inside the block) -----------
  // The voices once placed, and the shell every instrument, voice and
  // arpeggiator is handed (it reaches the note path: NoteOn, NoteOff, TriggerNote).
  VoiceDriver& Voices() { return voiceDriver_; }
  InstrumentLink& Link() { return link_; }
  // Clamped to the table (negative gives 0); null before open or when unset.
  Instrument_c* GetInstrument(int32_t instrument) const { return instruments_.Get(instrument); }
  Instrument_c* GetEffectPart(int32_t index) const;
  // Null for an index outside the table or an unset slot.
  ShellVoice_c* GetVoice(int32_t voice) const { return voiceTable_.Get(voice); }

  // --- State for products and tests ---------------------------------------------
  const SynthConfig& Config() const { return config_; }
  // Where the life cycle stands (flags, rate, counters); the audio gate,
  // whose life-cycle lock a load holds before the instruments' locks; the
  // block core (pending host MIDI).
  LifeCycleState& Life() { return life_; }
  const LifeCycleState& Life() const { return life_; }
  AudioGate& Gate() { return gate_; }
  BlockRunner& Blocks() { return blocks_; }
  const IdleSide& Idle() const { return idle_; }
  Lock_c& GetSynthLock() { return synthLock_; }
  // A load begins: audio-side changes still waiting for a busy lock are older than it and void.
  void VoidWaitingChanges() { deferred_.VoidWaiting(); }
  SysGlo_c& GetSysGlo() { return sysGlo_; }
  SynGlo_c& GetSynGlo() { return synGlo_; }
  SynGloIns_c& GetSynGloIns() { return synGloIns_; }
  NoteFreqTable_c& GetNoteFreqTable() { return noteFreqTable_; }
  ControlStreamPool& GetControlStreams() { return controlStreams_; }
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
  // posted through SideEffects().
  bool OnAudioSide() const { return OnAudioSideOf(this); }
  bool MustDeferFileWork() const { return MustDeferFileWorkOf(this); }
  // The instrument (kind 0) or effect part (kind 1) whose parameter lock
  // guards set s; null when it does not exist.
  Lock_c* ParameterLockOf(int32_t kind, int32_t set) const;

  const SynthConfig config_;
  bool configValid_ = false;

  // The parts, in construction order (destroyed in reverse); an adapter
  // comes before the member it is handed to.
  // The settings: the machine's (SysGlo_c), the instance's (SynGlo_c) and
  // each instrument's (SynGloIns_c).
  SysGlo_c sysGlo_;
  SynGlo_c synGlo_;
  SynGloIns_c synGloIns_;
  // What the module layer and the controller table ask of the shell.
  ModuleSide modules_{
      {config_, graph_, noteFreqTable_, life_, instrumentTable_, editInstrument_, synGlo_, synGloIns_, valueCore_},
      *this};
  ControllerTableOwner ecs2Owner_{config_, ecs2_, moduleManager_, *this};
  // The controller assignments; the tuning table.
  ECS2_c ecs2_;
  NoteFreqTable_c noteFreqTable_;
  // The system services (clock, random numbers, message boxes, settings).
  OsLib_c osLib_;
  // Queue A (drained by the block) and the idle queue.
  CommandQueues queues_;
  CommandPost post_{queues_, sysGlo_, life_, config_.stride, this};
  // Which voice plays which note.
  PolyNoteTable_c polyNoteTable_;
  // Module files; the module rows; the voices' control streams; the buses
  // and their routes; the graph a product builds of them at open.
  ModuleManager_c moduleManager_;
  ModuleTable_c moduleTable_;
  ControlStreamPool controlStreams_;
  AudioPatchBay_c patchBay_;
  SignalGraph graph_{moduleTable_, patchBay_, gate_, post_, this, config_.instruments};
  // The lock the idle queue drains under; when it drains (host idle or the
  // timer); file and folder operations.
  Lock_c synthLock_;
  IdleSide idle_{&Synth::TimerTick, this};
  Disk_c disk_;

  // The edit instrument (ShellSideEffects switches it, the map reads it);
  // where the life cycle stands; the audio side's meeting point with it.
  std::atomic<int32_t> editInstrument_{0};
  LifeCycleState life_;
  AudioGate gate_;
  // Module rows of the settings parts, registered by open.
  int32_t synGloRow_ = -1;
  int32_t synGloInsRow_ = -1;

  // Who the host is; the outputs, their buffers and the shell's own inputs.
  HostIdentity host_;
  AudioPorts ports_{*this, config_, host_, synGloIns_, instruments_, gate_.Serial()};

  // Tables that open fills and close empties: host and editor indices to
  // module parameters; the voices by slot; the instruments and effect parts.
  ParameterMap parameterMap_;
  VoiceTable voiceTable_;
  std::unique_ptr<Instrument_c*[]> instrumentTable_;
  std::unique_ptr<Instrument_c*[]> effectPartTable_;

  // The stored programs and the state chunks.
  ProgramSide programs_{
      *this, *this, life_, ports_, config_, moduleTable_, {&synGlo_, &synGloIns_, &noteFreqTable_, &ecs2_}};

  // What the engine tells the editor (through the product's link, if any);
  // the voices once placed; controllers in and out; what each command does.
  EditorNotices notices_{parameterMap_};
  VoiceDriver voiceDriver_{polyNoteTable_, voiceTable_, notices_, config_.instruments, notePath_};
  ControllerRouting controllers_{*this, parameterMap_, host_, life_, deferred_};
  IdleDispatch dispatch_{*this, post_, patchBay_, config_.instruments, config_.stride};

  // Which instrument hears which host event; the host's time and transport;
  // the solo and mute switches.
  MidiRouter midi_{synGloIns_, config_.instruments, instrumentTable_};
  HostTransport transport_;
  SoloMuteSwitches soloMute_{synGloIns_};

  // The note path, and the shell as instruments, voices and arpeggiators see it.
  InstrumentSlots instruments_{instrumentTable_, config_.instruments};
  NotePath notePath_{
      {polyNoteTable_, voiceTable_, voiceDriver_, notices_, synGloIns_, midi_, instruments_, config_.voices}};
  InstrumentLink link_{{notePath_, voiceDriver_, midi_, moduleTable_, ports_, controllers_, post_, synGlo_, synGloIns_,
                        noteFreqTable_, instruments_, moduleManager_, notices_, life_, blocks_, *this}};

  // The touched parameter's readouts; programs and banks as preset files.
  ParameterReadouts readouts_{parameterMap_, synGloIns_, config_.stride, *this};
  PresetFiles presets_{*this, *this, life_, config_};
  // The shell's reactions to its own settings; the editor commands.
  ShellSideEffects sideEffects_{{sysGlo_, synGlo_, synGloIns_, ecs2_, noteFreqTable_},
                                {post_, controllers_, ports_, notices_},
                                parameterMap_,
                                config_.instruments,
                                instrumentTable_,
                                editInstrument_,
                                this,
                                *this};

  // Audio-side changes waiting for a free parameter lock; the core every
  // value change passes.
  DeferredChanges deferred_;
  ParameterValueCore valueCore_{
      parameterMap_, deferred_, config_, life_, this, graph_, graph_, {post_, controllers_, notices_}, *this};
  // The audio thread; the block core.
  AudioThreadRecord audioThread_;
  BlockRunner blocks_{gate_, ports_, midi_, audioThread_, this, *this};

 private:
  // ProgramHooks_i (SynthPrograms.cpp).
  void SetHostProgram(int32_t program) override { curProgram = program; }
  void SettleAfterBank() override;
  // ParameterValueHooks_i (SynthParameterCore.cpp).
  bool IsFileParameterHook(const Part_c* part, int32_t number) override { return IsFileParameter(part, number); }
  Lock_c* ValueLockOf(int32_t kind, int32_t set) const override { return ParameterLockOf(kind, set); }
  void ReactToValue(int32_t kind, int32_t set, Part_c* owner, int32_t number) override;
  // ControllerRoutingHooks_i (SynthControllers.cpp).
  void SendEventsToHost(VstEvents* events) override { sendVstEventsToHost(events); }
  float AssignedValue(int32_t mapIndex) override { return valueCore_.GetParameterValue(mapIndex); }
  bool AssignedValueInverted(int32_t mapIndex) override { return IsParameterInverted(mapIndex); }
  void SetAssignedValue(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value) override;
  Lock_c* AssignedValueLock(const Part_c* owner, int32_t set) override;
  bool RoutingOnAudioSide() override { return OnAudioSide(); }
  void StepEditProgram(bool bank, int32_t direction) override;
  void ResetNotes() override { ResetAllNotes(); }
  // SideEffectsHooks_i (SynthSideEffects.cpp; the product's hooks are public above).
  bool EditSwitchWaits() override;
  void EditInstrumentShown() override;
  void SoloMuteSwitched(int32_t instrument, bool solo) override;
  // ParameterReadoutsHooks_i, IdleDispatchHooks_i: the Synth's own operations.
  void ReadoutName(int32_t hostIndex, char* name) override { getParameterName(hostIndex, name); }
  void ReadoutShown(int32_t displayIndex) override { notices_.UpdateEditorParameter(displayIndex, InHostCall()); }
  void ReadoutRefresh() override { RefreshEditor(); }
  void EditInstrumentRecord(int32_t instrument) override { sideEffects_.SelectEditInstrument(instrument); }
  void FileValueRecord(int32_t set, int32_t mapIndex, float value) override;
  void HostValueRecord(int32_t hostIndex, float value) override { valueCore_.SetParameterValue(hostIndex, value); }
  void ReactionRecord(int32_t set, Part_c* part, int32_t number, bool locked) override;
  void DisplayUpdateRecord() override { RequestDisplayUpdate(); }
  void OutputCountRecord() override { PublishOutputCount(); }
  void EditorCommandRecord(const HoldData_c& r) override { HandleEditorCommand(r.code, r.a, r.b, r.p1); }
  // AudioPortHooks_i (SynthOutputs.cpp).
  bool IsPortConnected(int32_t index) override { return isOutputConnected(index); }
  void AnnounceOutputCount() override;
  void RunOutputProbe() override { ProbeConnectedOutputs(); }
  void OutputBuffersMoved() override { OnOutputBuffersChanged(); }
  void RedrawAfterProbe() override;
  // Tells the host the output count (never from the audio side).
  void PublishOutputCount();
  // BlockRunnerHooks_i.
  void RetryWaitingChanges() override { RetryDeferredChanges(); }
  void RenderPiece(int32_t frames) override { ProcessBlock(frames); }
  void TakeHostEvents(VstEvents* events) override { TakeEvents(events); }
  // Helpers of the Synth's own files: clamps an instrument index to the
  // table (negative gives 0); the idle side's run of a locked reaction; the
  // audio side's retry of waiting changes.
  int32_t ClampInstrument(int32_t instrument) const;
  void RunLockedReaction(int32_t set, Part_c* part, int32_t number);
  void RetryDeferredChanges();
  // InstrumentLinkHooks_i (SynthTransport.cpp).
  const VstTimeInfo* BarTimeInfo() override;
};
