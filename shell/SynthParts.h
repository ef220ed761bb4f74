#pragma once
// SynthParts: the parts of one Synth and their wiring (the composition root
// of the shell). Its accessors are the table of contents of the shell, a
// group per job; callers reach a part as synth.Parts().Graph(). It builds
// every part in order and hands each the parts it uses; what a part asks of
// the Synth or the product it asks through its own narrow hooks interface,
// which the Synth implements, so the Synth is handed as that interface. Where
// a test stands in for another part, that part too is handed behind a narrow
// interface it implements (the value core as WaitingChanges_i,
// IdleValues_i, ControllerValues_i; the side effects as
// EditInstrumentSwitch_i; EditProgramStep). Each part has its own header,
// which tells its job, threads and lifetime.
//
// The data members are in construction order (destroyed in reverse); a part
// may be handed a part declared after it (a reference it only uses once both
// are built), and the Synth before its construction has ended (its hooks are
// called only once it is built). Only the Synth reaches them directly.
//
// Lifetime: made by the Synth's constructor after its VST base and destroyed
// after the Synth's destructor has stopped the idle side and released what
// open took.

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/Disk.h"
#include "framework/ModuleManager.h"
#include "platform/os/Lock.h"
#include "platform/os/OsLib.h"
#include "platform/os/RandomLane.h"
#include "shell/AudioGate.h"
#include "shell/AudioPatchBay.h"
#include "shell/AudioPorts.h"
#include "shell/AudioThreadRecord.h"
#include "shell/BlockRunner.h"
#include "shell/CommandPost.h"
#include "shell/CommandQueues.h"
#include "shell/ControllerRouting.h"
#include "shell/ControllerTableOwner.h"
#include "shell/DeferredChanges.h"
#include "shell/ECS2.h"
#include "shell/EditorNotices.h"
#include "shell/EffectPartSlots.h"
#include "shell/EditProgramStep.h"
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
#include "shell/ParameterLocks.h"
#include "shell/ParameterMap.h"
#include "shell/ParameterReadouts.h"
#include "shell/ParameterValueCore.h"
#include "shell/PolyNoteTable.h"
#include "shell/PresetFiles.h"
#include "shell/ProgramHooks.h"
#include "shell/ProgramSide.h"
#include "shell/ShellSideEffects.h"
#include "shell/SignalGraph.h"
#include "shell/SoloMuteSwitches.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/Synth.h"
#include "shell/SynthConfig.h"
#include "shell/SysGlo.h"
#include "shell/VoiceDriver.h"
#include "shell/VoiceTable.h"

class Instrument_c;

class SynthParts {
 public:
  // Fixed, never the clock: the same build renders the same sound every run.
  // Construction draws the modulators' random tables from the first; the
  // block's lane starts at the second.
  static constexpr uint32_t kConstructionRandomSeed = 1;
  static constexpr uint32_t kBlockRandomStart = 0x2545F491u;

  SynthParts(const SynthConfig& config, Synth& synth);
  SynthParts(const SynthParts&) = delete;
  SynthParts& operator=(const SynthParts&) = delete;

  // Settings of the machine, the instance and each instrument; the tuning table; the configuration.
  SysGlo_c& GetSysGlo() { return sysGlo_; }
  SynGlo_c& GetSynGlo() { return synGlo_; }
  SynGloIns_c& GetSynGloIns() { return synGloIns_; }
  NoteFreqTable_c& GetNoteFreqTable() { return noteFreqTable_; }
  const SynthConfig& Config() const { return config_; }
  // The life cycle, the audio gate, the block core, the idle side and the lock it drains under.
  LifeCycleState& Life() { return life_; }
  const LifeCycleState& Life() const { return life_; }
  AudioGate& Gate() { return gate_; }
  BlockRunner& Blocks() { return blocks_; }
  const IdleSide& Idle() const { return idle_; }
  Lock_c& GetSynthLock() { return synthLock_; }
  // Who the host is; the outputs, their buffers and the shell's inputs; the host's time and transport.
  const HostIdentity& Host() const { return host_; }
  AudioPorts& Ports() { return ports_; }
  const AudioPorts& Ports() const { return ports_; }
  const HostTransport& Transport() const { return transport_; }
  // The signal graph (rows, routes, module copies), what modules ask of the shell, the module files.
  SignalGraph& Graph() { return graph_; }
  ModuleSide& Modules() { return modules_; }
  ModuleManager_c& GetModuleManager() { return moduleManager_; }
  // The parameter map, the value core, editor notices and readouts, the reactions and editor commands.
  ParameterMap& GetParameterMap() { return parameterMap_; }
  const ParameterMap& GetParameterMap() const { return parameterMap_; }
  ParameterValueCore& ValueCore() { return valueCore_; }
  EditorNotices& Notices() { return notices_; }
  ParameterReadouts& Readouts() { return readouts_; }
  ShellSideEffects& SideEffects() { return sideEffects_; }
  // Programs and banks as preset files; the stored programs and the state chunks.
  PresetFiles& Presets() { return presets_; }
  ProgramSide& Programs() { return programs_; }
  // The controller table and routing; command posting; MIDI routing; the solo and mute switches.
  ECS2_c& GetControllerTable() { return ecs2_; }
  ControllerRouting& Controllers() { return controllers_; }
  CommandPost& Post() { return post_; }
  MidiRouter& Midi() { return midi_; }
  SoloMuteSwitches& Solo() { return soloMute_; }
  // The voices; the parts an instrument, its arpeggiator and a voice are
  // handed (and the answers put together for them); the instrument and
  // voice tables; an effect part (or null).
  VoiceDriver& Voices() { return voiceDriver_; }
  const InstrumentShell& ForInstruments() const { return forInstruments_; }
  InstrumentLink& Link() { return link_; }
  InstrumentSlots& Instruments() { return instruments_; }
  VoiceTable& VoiceSlots() { return voiceTable_; }
  const EffectPartSlots& EffectParts() const { return effectParts_; }
  Instrument_c* GetEffectPart(int32_t index) const { return effectParts_.Get(index); }

 private:
  friend class Synth;

  // The Synth is handed as the key of its per-thread state, the timer's
  // user, the program and preset sides' entry points, and as each part's
  // hooks interface.
  Synth& synth_;
  const SynthConfig config_;

  // The settings: the machine's (SysGlo_c), the instance's (SynGlo_c) and
  // each instrument's (SynGloIns_c).
  SysGlo_c sysGlo_;
  SynGlo_c synGlo_;
  SynGloIns_c synGloIns_;
  // What the module layer and the controller table ask of the shell.
  ModuleSide modules_{{config_, graph_, noteFreqTable_, life_, instrumentTable_, editInstrument_, synGlo_, synGloIns_,
                       valueCore_, notices_},
                      synth_};
  ControllerTableOwner ecs2Owner_{config_, ecs2_, moduleManager_, synth_};
  // The controller assignments; the tuning table.
  ECS2_c ecs2_;
  NoteFreqTable_c noteFreqTable_;
  // The system services (clock, random numbers, message boxes, settings).
  OsLib_c osLib_;
  // Queue A (drained by the block) and the idle queue.
  CommandQueues queues_;
  CommandPost post_{queues_, sysGlo_, life_, config_.stride, &synth_};
  // Which voice plays which note.
  PolyNoteTable_c polyNoteTable_;
  // Module files; the module rows; the buses and their routes; the graph a
  // product builds of them at open.
  ModuleManager_c moduleManager_;
  ModuleTable_c moduleTable_;
  AudioPatchBay_c patchBay_;
  SignalGraph graph_{moduleTable_, patchBay_, gate_, post_, &synth_, config_.instruments};
  // The lock the idle queue drains under; when it drains (host idle or the
  // timer); file and folder operations.
  Lock_c synthLock_;
  IdleSide idle_;
  Disk_c disk_;

  // The edit instrument (ShellSideEffects switches it, the map reads it);
  // where the life cycle stands; the audio side's meeting point with it.
  std::atomic<int32_t> editInstrument_{0};
  LifeCycleState life_;
  AudioGate gate_;
  // The numbers notes draw in the block (start phases, spread, random
  // orders): the instance's own, so a render repeats whichever thread runs it
  // and whatever that thread drew before. Its start differs from the
  // construction's seed, so notes do not replay the modulators' tables.
  platform::RandomLane randomLane_{kBlockRandomStart};
  // Module rows of the settings parts, registered by open.
  int32_t synGloRow_ = -1;
  int32_t synGloInsRow_ = -1;

  // Who the host is; the outputs, their buffers and the shell's own inputs.
  HostIdentity host_;
  AudioPorts ports_{synth_, config_, host_, synGloIns_, instruments_, gate_.Serial()};

  // Tables that open fills and close empties: host and editor indices to
  // module parameters; the voices by slot; the instruments and effect parts.
  ParameterMap parameterMap_;
  VoiceTable voiceTable_;
  std::unique_ptr<Instrument_c*[]> instrumentTable_;
  std::unique_ptr<Instrument_c*[]> effectPartTable_;
  EffectPartSlots effectParts_{effectPartTable_, config_.effectParts};
  // What a load or a multi-value read locks.
  const ParameterLocks::Parts loadLocks_{instruments_, effectParts_, valueCore_, gate_};

  // The stored programs and the state chunks (made in SynthParts.cpp: their
  // hooks are the Synth's own).
  ProgramSide programs_;

  // What the engine tells the editor (through the product's link, if any);
  // the voices once placed; controllers in and out; what each command does.
  EditorNotices notices_{parameterMap_};
  VoiceDriver voiceDriver_{polyNoteTable_, voiceTable_, notices_, config_.instruments, notePath_};
  ControllerRouting controllers_{synth_, valueCore_, programSteps_, parameterMap_, host_, life_, deferred_, &synth_};
  EditProgramStep programSteps_{post_, editInstrument_, synGloIns_, presets_};
  IdleDispatch dispatch_{synth_, valueCore_, sideEffects_, post_, patchBay_, config_.instruments, config_.stride};

  // Which instrument hears which host event; the host's time and transport;
  // the solo and mute switches.
  MidiRouter midi_{synGloIns_, config_.instruments, instrumentTable_};
  HostTransport transport_;
  SoloMuteSwitches soloMute_{synGloIns_};

  // The note path; the answers put together for instruments, voices and
  // arpeggiators; the parts an instrument and its arpeggiator call.
  InstrumentSlots instruments_{instrumentTable_, config_.instruments};
  NotePath notePath_{
      {polyNoteTable_, voiceTable_, voiceDriver_, notices_, synGloIns_, midi_, instruments_, config_.voices}};
  InstrumentLink link_{{synth_, life_, blocks_, instruments_, synGlo_, synGloIns_, noteFreqTable_}};
  const InstrumentShell forInstruments_{.notes = &notePath_,
                                        .voices = &voiceDriver_,
                                        .buses = &moduleTable_,
                                        .inputs = &ports_,
                                        .zones = &midi_,
                                        .messages = &controllers_,
                                        .requests = &post_,
                                        .clock = &link_,
                                        .settings = &synGloIns_,
                                        .seq = {.clock = &link_, .display = &notices_, .files = &moduleManager_}};

  // The touched parameter's readouts; programs and banks as preset files.
  ParameterReadouts readouts_{parameterMap_, synGloIns_, config_.stride, notices_, &synth_, synth_};
  PresetFiles presets_;
  // The shell's reactions to its own settings; the editor commands.
  ShellSideEffects sideEffects_{{sysGlo_, synGlo_, synGloIns_, ecs2_, noteFreqTable_},
                                {post_, controllers_, ports_, notices_},
                                parameterMap_,
                                config_.instruments,
                                instrumentTable_,
                                editInstrument_,
                                &synth_,
                                life_,
                                synth_};

  // Audio-side changes waiting for a free parameter lock; the core every
  // value change passes.
  DeferredChanges deferred_;
  ParameterValueCore valueCore_{
      parameterMap_, deferred_, config_, life_, &synth_, graph_, graph_, {post_, controllers_, notices_}, synth_};
  // The audio thread; the block core.
  AudioThreadRecord audioThread_;
  BlockRunner blocks_{gate_, ports_, midi_, audioThread_, &synth_, randomLane_, valueCore_, synth_};
};
