// Construction, destruction and the answers that identify the plug-in.
#include <cstdio>
#include <cstring>

#include "platform/os/Clock.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

namespace {

constexpr const char* kVendorName = "Quarnel";

// The capabilities we answer yes to; everything else, letter case included, is no.
constexpr const char* kCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                                         "midiProgramNames"};

VstInt32 HostParameterCount(const SynthConfig& config) {
  if (!config.hostAutomation || config.hostParameters < 0) return 0;
  if (config.instruments <= 1) return config.hostParameters;
  const int64_t count = static_cast<int64_t>(config.stride) * (config.instruments + 1) - 1;
  return count < 0 ? 0 : static_cast<VstInt32>(count > INT32_MAX ? INT32_MAX : count);
}

bool WriteText(char* out, const char* text) {
  if (out == nullptr) return false;
  // The dispatcher's scratch buffer holds kTextScratchSize bytes.
  std::snprintf(out, kTextScratchSize, "%s", text != nullptr ? text : "");
  return true;
}

}  // namespace

Synth::Synth(audioMasterCallback hostCallback, const SynthConfig& config)
    : AudioEffectX(hostCallback, config.hostPrograms, HostParameterCount(config)),
      config_(config),
      sysGlo_(config.internalName),
      synGlo_(config.stereoPairs + config.monoOutputs),
      synGloIns_(config.hostPrograms, config.stereoPairs, config.monoOutputs),
      ecs2_(&ecs2Owner_, config.internalName),
      polyNoteTable_(config.voices > 0 ? config.voices : 0),
      moduleManager_(&modules_, &modules_),
      moduleTable_(&modules_),
      patchBay_(AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &moduleTable_),
      parameterMap_(config.parameterTotal, config.hostParameters, config.instruments, editInstrument_) {
  life_.BeginConstruction();
  // A configuration the shell cannot serve leaves it unusable: never ready.
  configValid_ = config_.hostParameters <= config_.parameterTotal && config_.hostParameters >= 0 &&
                 config_.stride > 0 && config_.instruments >= 0 && config_.instruments < SynthConfig::kMaxInstruments &&
                 config_.voices >= 0 && config_.effectParts >= 0 && config_.stereoPairs >= 0 &&
                 config_.monoOutputs >= 0;
  if (configValid_) {
    voiceTable_.InitGains(config_.voices);
    soloMute_.Init(config_.instruments);
  }
  if (configValid_) {
    ports_.SetOutputLayout(config_.stereoPairs, config_.monoOutputs, 0);
    presets_.Browser().Init(config_.instruments);
  }

  OsLib_c::SeedRandom(OsLib_c::GetTimeMs());
  if (hostCallback != nullptr) {
    programsAreChunks(true);
    canProcessReplacing(true);
    isSynth(true);
  }
  controllers_.SetAssignments(&ecs2_);
  DetectHost();
  life_.EndConstruction();
}

Synth::~Synth() {
  StopIdleSide();
  ReleaseResources();
}

bool Synth::getEffectName(char* name) {
  return WriteText(name, config_.productName);
}

bool Synth::getProductString(char* text) {
  return WriteText(text, config_.productName);
}

bool Synth::getVendorString(char* text) {
  return WriteText(text, kVendorName);
}

VstInt32 Synth::getVendorVersion() {
  return HostIdentity::VersionFromText(config_.versionText);
}

void Synth::DetectHost() {
  host_.Detect(*this);
}

VstInt32 Synth::canDo(char* text) {
  if (text == nullptr) return -1;
  for (const char* capability : kCapabilities) {
    if (std::strcmp(text, capability) == 0) return 1;
  }
  return -1;
}

void Synth::EnterEditorCall() {
  SynthThreadState& state = AcquireThreadState(this);
  life_.EnterHostCall();
  ++state.hostCalls;
}

void Synth::LeaveEditorCall() {
  SynthThreadState& state = AcquireThreadState(this);
  // A Leave without its Enter changes nothing.
  if (state.hostCalls > 0) {
    --state.hostCalls;
    life_.LeaveHostCall();
  }
  ReleaseThreadState(state);
}
