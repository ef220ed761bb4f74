#include "product/Dravo.h"

#include <cstdio>

#include "product/DravoBuild.h"

namespace {

constexpr const char* kSurroundLabels[Dravo_c::kSurroundOutputs] = {"Vmt3 L",   "Vmt3 R",  "Vmt3 C",
                                                                    "Vmt3 Lfe", "Vmt3 LS", "Vmt3 RS"};
// C (2) and Lfe (3) are single speakers; the others pair up.
constexpr bool kSurroundStereoPin[Dravo_c::kSurroundOutputs] = {true, true, false, false, true, true};
constexpr VstInt32 kSurroundSpeakers[Dravo_c::kSurroundOutputs] = {kSpeakerL,   kSpeakerR,  kSpeakerC,
                                                                   kSpeakerLfe, kSpeakerLs, kSpeakerRs};

}  // namespace

SynthConfig Dravo_c::MakeConfig() {
  SynthConfig c;
  c.programSlots = 1;
  c.effectProgramSlots = 0;
  c.hostPrograms = 128;
  c.parameterTotal = 967;
  c.hostParameters = 602;
  c.stride = 1024;
  c.instruments = 1;
  c.voices = 32;
  c.effectParts = 0;
  c.stereoPairs = dravo_build::kConfigStereoPairs;
  c.monoOutputs = 0;
  c.productName = "Velmot3";
  c.acceptedFormats = "QRNE,QRNM,QRNC,Vmt3,Dwk3,V2m3,D2k3";
  c.versionText = "3.6.1b";
  c.internalName = "Dravo";
  c.hostAutomation = true;
  return c;
}

Dravo_c::Dravo_c(audioMasterCallback audioMaster) : Synth(audioMaster, MakeConfig()) {
  constructionCounter_.fetch_add(1);
  setUniqueID(dravo_build::kUniqueId);
  // The layout is set with or without an editor: a headless instance still
  // needs its outputs.
  SetOutputLayout(dravo_build::kLayoutPairs, dravo_build::kLayoutMono, 0);
  activeOutputs_.store(GetOutputCount());
  stereoOutput_.store(!dravo_build::kSurround);
  constructionCounter_.store(0);
}

Dravo_c::~Dravo_c() {
  // No idle tick may reach this object once its own members start to go.
  StopIdleSide();
}

void Dravo_c::open() {
  GateScope gate(*this);
  if (IsOpened()) return;
  Synth::open();
  if (!IsOpened()) return;
  constructionCounter_.fetch_add(1);
  ResetAllNotes();
  opened_.store(IsReady());
  suspend();
  constructionCounter_.store(0);
}

void Dravo_c::UpdateVersionText() {
  char text[kVersionTextSize];
  std::snprintf(text, sizeof text, dravo_build::kVersionFormat, Config().versionText);
  sysGlo_.SetText(0, SysGlo_c::kVersionText, text);
}

bool Dravo_c::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (properties == nullptr || index < 0) return false;
  if (!dravo_build::kSurround) {
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    if (index < kStereoOutputs) std::snprintf(properties->label, sizeof properties->label, "%s", Config().productName);
    return true;
  }
  if (index >= kSurroundOutputs) return false;
  properties->flags = kVstPinIsActive;
  if (GetHostId() == kHostCubase) {
    // These hosts place the pins by the arrangement, not by pair flags.
    std::snprintf(properties->label, sizeof properties->label, "%s", Config().productName);
    properties->flags |= kVstPinUseSpeaker;
    properties->arrangementType = kSpeakerArr51;
    return true;
  }
  std::snprintf(properties->label, sizeof properties->label, "%s", kSurroundLabels[index]);
  if (kSurroundStereoPin[index]) properties->flags |= kVstPinIsStereo;
  return true;
}

bool Dravo_c::setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput) {
  if (pluginOutput == nullptr) return false;
  if (dravo_build::kSurround) return pluginOutput->type == kSpeakerArr51 && pluginOutput->numChannels == 6;
  return pluginOutput->type == kSpeakerArrStereo && pluginOutput->numChannels == 2;
}

bool Dravo_c::getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput) {
  if (pluginInput == nullptr || pluginOutput == nullptr) return false;
  inputArrangement_ = VstSpeakerArrangement{};
  inputArrangement_.type = kSpeakerArrEmpty;
  outputArrangement_ = VstSpeakerArrangement{};
  const int32_t channels = dravo_build::kSurround ? kSurroundOutputs : kStereoOutputs;
  outputArrangement_.type = dravo_build::kSurround ? kSpeakerArr51 : kSpeakerArrStereo;
  outputArrangement_.numChannels = channels;
  for (int32_t i = 0; i < channels; ++i) outputArrangement_.speakers[i].type = kSurroundSpeakers[i];
  *pluginInput = &inputArrangement_;
  *pluginOutput = &outputArrangement_;
  return true;
}

void Dravo_c::ProbeConnectedOutputs() {
  int32_t active = activeOutputs_.load();
  for (int32_t i = 0; i < active; ++i) {
    if (!isOutputConnected(i)) {
      active = i;
      break;
    }
  }
  if (active < kSurroundOutputs) {
    // Fewer than six connected: render stereo into outputs 0 and 1. The
    // voices' and effects' 5.1 panners follow this flag once they exist.
    active = kStereoOutputs;
    stereoOutput_.store(true);
  }
  activeOutputs_.store(active);
  RefreshEditor();
  RequestDisplayUpdate();
  outputsProbed_ = true;
}
