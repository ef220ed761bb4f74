// Construction, destruction and the answers that identify the plug-in.
#include <cstdio>
#include <cstring>

#include "platform/os/Clock.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

namespace {

constexpr const char* kVendorName = "Quarnel";

// The capabilities we answer yes to; everything else, letter case included, is no.
constexpr const char* kCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                                         "midiProgramNames"};

// Products with several instruments expose every instrument's map at instrument x stride + map
// index, so the count spans instruments + 1 strides less one. With stride 1024 and 2 instruments
// that is 1024 x 3 - 1 = 3071. The product is formed in 64 bits and clamped to INT32_MAX, so a
// large stride cannot overflow.
VstInt32 HostParameterCount(const SynthConfig& config) {
  if (!config.hostAutomation || config.hostParameters < 0) return 0;
  if (config.instruments <= 1) return config.hostParameters;
  const int64_t count = static_cast<int64_t>(config.stride) * (config.instruments + 1) - 1;
  return count < 0 ? 0 : static_cast<VstInt32>(count > INT32_MAX ? INT32_MAX : count);
}

// A null text writes an empty string, and only a null buffer reports failure.
bool WriteText(char* out, const char* text) {
  if (out == nullptr) return false;
  // The dispatcher's scratch buffer holds kTextScratchSize bytes.
  std::snprintf(out, kTextScratchSize, "%s", text != nullptr ? text : "");
  return true;
}

}  // namespace

Synth::Synth(audioMasterCallback hostCallback, const SynthConfig& config)
    : AudioEffectX(hostCallback, config.hostPrograms, HostParameterCount(config)),
      parts_(std::make_unique<SynthParts>(config, *this)) {
  parts_->life_.BeginConstruction();
  // A configuration the shell cannot serve leaves it unusable: never ready.
  configValid_ = config.hostParameters <= config.parameterTotal && config.hostParameters >= 0 && config.stride > 0 &&
                 config.instruments >= 0 && config.instruments < SynthConfig::kMaxInstruments && config.voices >= 0 &&
                 config.effectParts >= 0 && config.stereoPairs >= 0 && config.monoOutputs >= 0;
  // The voice gains, solo state, output layout and preset browser are set up only for a valid
  // configuration, because their sizes come from its counts.
  if (configValid_) {
    parts_->voiceTable_.InitGains(config.voices);
    parts_->soloMute_.Init(config.instruments);
  }
  if (configValid_) {
    parts_->ports_.SetOutputLayout(config.stereoPairs, config.monoOutputs, 0);
    parts_->presets_.Browser().Init(config.instruments);
  }

  // A fixed seed makes the random sequence the same on every construction.
  OsLib_c::SeedRandom(SynthParts::kConstructionRandomSeed);
  // Without a host callback, the flags that tell the host about chunks, replacing processing and
  // synth status stay unset.
  if (hostCallback != nullptr) {
    programsAreChunks(true);
    canProcessReplacing(true);
    isSynth(true);
  }
  parts_->controllers_.SetAssignments(&parts_->ecs2_);
  DetectHost();
  parts_->life_.EndConstruction();
}

// The idle side is stopped first, so it is no longer running while the resources are released.
Synth::~Synth() {
  StopIdleSide();
  ReleaseResources();
}

bool Synth::getEffectName(char* name) {
  return WriteText(name, parts_->config_.productName);
}

bool Synth::getProductString(char* text) {
  return WriteText(text, parts_->config_.productName);
}

bool Synth::getVendorString(char* text) {
  return WriteText(text, kVendorName);
}

VstInt32 Synth::getVendorVersion() {
  return HostIdentity::VersionFromText(parts_->config_.versionText);
}

void Synth::DetectHost() {
  parts_->host_.Detect(*this);
}

// Only an exact, case-sensitive match with one listed capability answers 1. A null text or any
// other text answers -1.
VstInt32 Synth::canDo(char* text) {
  if (text == nullptr) return -1;
  for (const char* capability : kCapabilities) {
    if (std::strcmp(text, capability) == 0) return 1;
  }
  return -1;
}

void Synth::EnterEditorCall() {
  SynthThreadState& state = AcquireThreadState(this);
  parts_->life_.EnterHostCall();
  ++state.hostCalls;
}

// Leave undoes one Enter's count, both on this thread and in the life count, and then releases the
// thread state.
void Synth::LeaveEditorCall() {
  SynthThreadState& state = AcquireThreadState(this);
  // A Leave without its Enter changes nothing.
  if (state.hostCalls > 0) {
    --state.hostCalls;
    parts_->life_.LeaveHostCall();
  }
  ReleaseThreadState(state);
}

int32_t Synth::GetHostId() {
  return parts_->host_.Id();
}
