// The parts of one Synth (SynthParts.h): the members that need their
// arguments at construction (the others are wired where they are declared),
// and the Synth's accessors, through which callers reach each part.
#include "shell/SynthParts.h"

#include "shell/Synth.h"

SynthParts::SynthParts(const SynthConfig& config, Synth& synth)
    : synth_(synth),
      config_(config),
      sysGlo_(config.internalName),
      synGlo_(config.stereoPairs + config.monoOutputs),
      synGloIns_(config.hostPrograms, config.stereoPairs, config.monoOutputs),
      ecs2_(&ecs2Owner_, config.internalName),
      polyNoteTable_(config.voices > 0 ? config.voices : 0),
      moduleManager_(&modules_, &modules_),
      moduleTable_(&modules_),
      patchBay_(AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &moduleTable_),
      idle_(&Synth::TimerTick, &synth),
      parameterMap_(config.parameterTotal, config.hostParameters, config.instruments, editInstrument_) {}

Instrument_c* SynthParts::GetEffectPart(int32_t index) const {
  if (!effectPartTable_ || index < 0 || index >= config_.effectParts) return nullptr;
  return effectPartTable_[static_cast<size_t>(index)];
}

// --- The Synth's accessors: each part as its callers reach it -----------------

const HostIdentity& Synth::Host() const {
  return parts_->host_;
}

AudioPorts& Synth::Ports() {
  return parts_->ports_;
}

const AudioPorts& Synth::Ports() const {
  return parts_->ports_;
}

const HostTransport& Synth::Transport() const {
  return parts_->transport_;
}

SignalGraph& Synth::Graph() {
  return parts_->graph_;
}

ModuleSide& Synth::Modules() {
  return parts_->modules_;
}

ModuleManager_c& Synth::GetModuleManager() {
  return parts_->moduleManager_;
}

ParameterMap& Synth::GetParameterMap() {
  return parts_->parameterMap_;
}

const ParameterMap& Synth::GetParameterMap() const {
  return parts_->parameterMap_;
}

ParameterValueCore& Synth::ValueCore() {
  return parts_->valueCore_;
}

EditorNotices& Synth::Notices() {
  return parts_->notices_;
}

ParameterReadouts& Synth::Readouts() {
  return parts_->readouts_;
}

ShellSideEffects& Synth::SideEffects() {
  return parts_->sideEffects_;
}

PresetFiles& Synth::Presets() {
  return parts_->presets_;
}

ProgramSide& Synth::Programs() {
  return parts_->programs_;
}

ECS2_c& Synth::GetControllerTable() {
  return parts_->ecs2_;
}

ControllerRouting& Synth::Controllers() {
  return parts_->controllers_;
}

CommandPost& Synth::Post() {
  return parts_->post_;
}

MidiRouter& Synth::Midi() {
  return parts_->midi_;
}

SoloMuteSwitches& Synth::Solo() {
  return parts_->soloMute_;
}

VoiceDriver& Synth::Voices() {
  return parts_->voiceDriver_;
}

InstrumentLink& Synth::Link() {
  return parts_->link_;
}

Instrument_c* Synth::GetInstrument(int32_t instrument) const {
  return parts_->instruments_.Get(instrument);
}

InstrumentSlots& Synth::Instruments() {
  return parts_->instruments_;
}

VoiceTable& Synth::VoiceSlots() {
  return parts_->voiceTable_;
}

const SynthConfig& Synth::Config() const {
  return parts_->config_;
}

LifeCycleState& Synth::Life() {
  return parts_->life_;
}

const LifeCycleState& Synth::Life() const {
  return parts_->life_;
}

AudioGate& Synth::Gate() {
  return parts_->gate_;
}

BlockRunner& Synth::Blocks() {
  return parts_->blocks_;
}

const IdleSide& Synth::Idle() const {
  return parts_->idle_;
}

Lock_c& Synth::GetSynthLock() {
  return parts_->synthLock_;
}

SysGlo_c& Synth::GetSysGlo() {
  return parts_->sysGlo_;
}

SynGlo_c& Synth::GetSynGlo() {
  return parts_->synGlo_;
}

SynGloIns_c& Synth::GetSynGloIns() {
  return parts_->synGloIns_;
}

NoteFreqTable_c& Synth::GetNoteFreqTable() {
  return parts_->noteFreqTable_;
}
