#include "product/Dravo.h"
#include "product/editor/DravoUserBank.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "product/editor/DravoEditor.h"
#include "editor/SynthEngineLink.h"
#include "framework/FileDialog.h"
#include "framework/PathOps.h"
#include "product/DravoBuild.h"
#include "product/DravoGraphTables.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/PresetFiles.h"
#include "shell/SysGlo.h"
#include "shell/AudioPorts.h"
#include "shell/ShellSideEffects.h"
#include "shell/SynthParts.h"

namespace {

constexpr const char* kSurroundLabels[Dravo_c::kSurroundOutputs] = {"Vmt3 L",   "Vmt3 R",  "Vmt3 C",
                                                                    "Vmt3 Lfe", "Vmt3 LS", "Vmt3 RS"};
// C (2) and Lfe (3) are single speakers; the others pair up.
constexpr bool kSurroundStereoPin[Dravo_c::kSurroundOutputs] = {true, true, false, false, true, true};
constexpr VstInt32 kSurroundSpeakers[Dravo_c::kSurroundOutputs] = {kSpeakerL,   kSpeakerR,  kSpeakerC,
                                                                   kSpeakerLfe, kSpeakerLs, kSpeakerRs};

}  // namespace

namespace {

// The user's own data folder of the product: where a per-user install puts
// its banks and where the user keeps their own.
bool UserProductFolder(char* path, int32_t size) {
  return pathops::GetUserDataFolder(path, size) && Disk_c::AppendPathPart(path, Dravo_c::kDataFolderName, size);
}

// The data folder: the settings value, else the one an installer gives this
// user; with no home folder at all the path stays empty.
void DataFolder(const char* internalName, char* path, int32_t size) {
  path[0] = 0;
  char name[kPathSize];
  std::snprintf(name, sizeof name, "%sData", internalName);
  if (!OsLib_c::ReadRegistryString(name, path, size) || path[0] == 0) {
    if (!UserProductFolder(path, size)) path[0] = 0;
  }
}

// The chooser's places: the data folder's banks and the user's own folder.
std::vector<FileDialogRequest::Place> ChooserPlaces() {
  std::vector<FileDialogRequest::Place> places;
  char path[kPathSize];
  DataFolder(Dravo_c::kInternalName, path, kPathSize);
  if (path[0] != 0) {
    char banks[kPathSize];
    ::CopyText(banks, path, kPathSize);
    const bool inBanks = Disk_c::AppendPathPart(banks, dravo_user_bank::kBanksFolder, kPathSize) && pathops::IsFolder(banks);
    places.push_back({"Banks", inBanks ? banks : path});
  }
  if (UserProductFolder(path, kPathSize) && pathops::IsFolder(path) && (places.empty() || places[0].folder != path)) {
    places.push_back({"User", path});
  }
  return places;
}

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
  c.internalName = kInternalName;
  c.hostAutomation = true;
  return c;
}

Dravo_c::Dravo_c(audioMasterCallback audioMaster) : Synth(audioMaster, MakeConfig()) {
  // The members are built: stores (each time-sample store with its own set
  // and file loading on, zone link off), instrument, voices, global part,
  // buses (unnamed until open).
  Parts().Life().NestConstruction();
  setUniqueID(dravo_build::kUniqueId);
  presetLoading_ = false;
  FileDialog_c::SetPlacesSource(&ChooserPlaces);
  CreateEditor();
  // The layout and the counter below never depend on the editor: a headless
  // instance needs its outputs as much, and a counter left raised would mark
  // it busy for ever.
  Parts().Ports().SetOutputLayout(dravo_build::kLayoutPairs, dravo_build::kLayoutMono, 0);
  if (!dravo_build::kSurround) SwitchPannersToStereo();
  stereoOutput_.store(!dravo_build::kSurround);
  Parts().Life().EndConstruction();
}

Dravo_c::~Dravo_c() {
  // No idle tick and no block may reach this object once its own members
  // start to go.
  StopIdleSide();
  close();
}

// The editor reaches this object only through its engine link, made before
// the editor and gone before it: the link's end tells the editor to forget
// the engine, and the base deletes the editor last.
void Dravo_c::CreateEditor() {
  engineLink_.reset(new (std::nothrow) SynthEngineLink_c(*this));
  if (engineLink_ == nullptr) return;
  auto* editor = new (std::nothrow) DravoEditor_c(engineLink_.get());
  // Without its pictures the editor has no size to offer a host.
  if (editor != nullptr && !editor->IsConstructed()) {
    delete editor;
    editor = nullptr;
  }
  if (editor != nullptr) editor->SetStereoBuild(!dravo_build::kSurround);
  setEditor(editor);
}

void Dravo_c::open() {
  GateScope gate(*this);
  if (Parts().Life().IsOpened()) return;
  presetLoading_ = false;
  Synth::open();
  if (!Parts().Life().IsOpened()) return;
  Parts().Life().NestConstruction();
  if (!FillParameterMap()) {
    // Without the map nothing can be addressed: stay not ready, so host
    // calls keep their not-open answers and a later call tries again.
    ReleaseResources();
    Parts().Life().EndConstruction();
    return;
  }
  Parts().Instruments().Set(0, &instrument_);
  Parts().Ports().SetOutputLayout(dravo_build::kLayoutPairs, dravo_build::kLayoutMono, 0);
  // An instance that fell back to stereo stays there for its lifetime.
  if (IsStereoOutput()) Parts().Ports().SetActiveOutputs(kStereoOutputs);
  for (int32_t m = 0; m < kLoopLayers; ++m) {
    displayedZone_[m] = 0;
    displayedZoneSample_[m] = nullptr;
  }
  BuildSignalGraph();
  ResetAllNotes();
  InitInstrumentPrograms(0, Parts().Config().instruments);
  Parts().Life().SetOpened(IsReady());
  // The whole program's reactions, as after a program load: the signal
  // routes, and the controller feedback mode ("MIDI CC Mode") a fresh
  // instance starts with.
  ActivateInstrumentProgram(0);
  suspend();
  Parts().Life().EndConstruction();
}

void Dravo_c::SwitchPannersToStereo() {
  for (DravoTone_c& voice : voices_) {
    for (int32_t i = 0; i < 4; ++i) voice.GetPan51(i).SetStereoFoldDown(true);
  }
  for (int32_t i = 0; i < DravoInst_c::kEffectPanners; ++i) instrument_.GetEffectPanner(i).SetStereoFoldDown(true);
}

DravoTone_c& Dravo_c::GetVoicePart(int32_t voice) {
  return voices_[std::clamp(voice, 0, kVoices - 1)];
}

WaveRAM_c& Dravo_c::GetTimeSampleStore(int32_t layer) {
  return timeSamples_[std::clamp(layer, 0, kLayers - 1)];
}

WaveTable_c& Dravo_c::GetWavetableStore(int32_t layer) {
  return wavetables_[std::clamp(layer, 0, kLayers - 1)];
}

WaveRAM2_c& Dravo_c::GetMultisampleStore(int32_t layer) {
  return multisamples_[std::clamp(layer, 0, kLoopLayers - 1)];
}

void Dravo_c::OnOutputBuffersChanged() {
  // The shell caches no pointer past the active outputs (C to RS after the
  // stereo fallback), so the bus never writes outputs that are not the
  // product's.
  float* pointers[kSurroundOutputs] = {};
  const int32_t count = std::min(Parts().Ports().Layout().Count(), kSurroundOutputs);
  float* const* cache = Parts().Ports().Layout().Cache();
  for (int32_t i = 0; cache != nullptr && i < count; ++i) pointers[i] = cache[i];
  GetBus(dravo_graph::kOutBuf).SetChannelPointers(pointers);
}

void Dravo_c::OnBlockSizeChanged(int32_t frames) {
  InBuffer2_c& output = GetBus(dravo_graph::kOutBuf);
  if (output.IsExternal()) output.Resize(frames);
}

void Dravo_c::ProcessBlock(int32_t frames) {
  // The output bus starts each block empty of content, at its first frame.
  GetBus(dravo_graph::kOutBuf).BeginBlock(frames);
  Synth::ProcessBlock(frames);
}

void Dravo_c::GetStartupBankPath(char* path, int32_t size) {
  if (path == nullptr || size <= 0) return;
  DataFolder(Parts().Config().internalName, path, size);
  Disk_c::AppendPathPart(path, dravo_user_bank::kBanksFolder, size);
  Disk_c::AppendPathPart(path, "Ambient Sounds", size);
}

void Dravo_c::LoadStartupBank() {
  // The user's own bank is there from the first start, listed beside the
  // factory bank, which may lie where only root writes.
  char mine[kPathSize];
  dravo_user_bank::Make(mine, kPathSize);
  if (dravo_user_bank::GetRoot(mine, kPathSize)) Parts().Presets().SetUserBankRoot(mine);
  char path[kPathSize];
  GetStartupBankPath(path, kPathSize);
  if (Parts().Life().IsBankOrPresetLoaded()) {
    // A program the host restored before anyone asked for names (a preset
    // chunk) stays: the bank only lists its programs.
    if (FileList_c* list = Parts().Presets().GetProgramList(Parts().SideEffects().GetEditInstrument()))
      list->Build(path, false);
  } else {
    Parts().Presets().LoadPresetPath(path, true);
  }
  Synth::LoadStartupBank();
}

void Dravo_c::UpdateVersionText() {
  char text[kVersionTextSize];
  std::snprintf(text, sizeof text, dravo_build::kVersionFormat, Parts().Config().versionText);
  Parts().GetSysGlo().SetText(0, SysGlo_c::kVersionText, text);
}

bool Dravo_c::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (properties == nullptr || index < 0) return false;
  if (!dravo_build::kSurround) {
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    if (index < kStereoOutputs)
      std::snprintf(properties->label, sizeof properties->label, "%s", Parts().Config().productName);
    return true;
  }
  if (index >= kSurroundOutputs) return false;
  properties->flags = kVstPinIsActive;
  if (Parts().Host().PlacesPinsByArrangement()) {
    std::snprintf(properties->label, sizeof properties->label, "%s", Parts().Config().productName);
    properties->flags |= kVstPinUseSpeaker;
    properties->arrangementType = kSpeakerArr51;
    return true;
  }
  std::snprintf(properties->label, sizeof properties->label, "%s", kSurroundLabels[index]);
  if (kSurroundStereoPin[index]) properties->flags |= kVstPinIsStereo;
  return true;
}

bool Dravo_c::setSpeakerArrangement(VstSpeakerArrangement* /*pluginInput*/, VstSpeakerArrangement* pluginOutput) {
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
  int32_t active = Parts().Ports().Layout().Active();
  for (int32_t i = 0; i < active; ++i) {
    if (!isOutputConnected(i)) {
      active = i;
      break;
    }
  }
  if (active < kSurroundOutputs) {
    // Fewer than six connected: render stereo into outputs 0 and 1, every
    // 5.1 panner folded down to them.
    active = kStereoOutputs;
    stereoOutput_.store(true);
    SwitchPannersToStereo();
  }
  Parts().Ports().SetActiveOutputs(active);
  RefreshEditor();
  RequestDisplayUpdate();
  Parts().Ports().MarkProbed();
}
