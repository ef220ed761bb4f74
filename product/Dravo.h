// Dravo_c: the product's plug-in object, the one object the factory makes
// for a host. It runs the shell with the product's configuration and holds
// everything the instrument is made of: the sample and wave stores of the
// generator layers, the instrument with its effect racks, the 32 voices, the
// instrument-global parameters and the twelve audio buses.
//
// Construction builds the members (unnamed buses, unbound voices) and sets
// the identity and output layout of the build (5.1 or stereo). open does the
// heavy set-up: the shell's open, the parameter map (FillParameterMap, the
// table the parameter side provides), the instrument, the output layout and
// the signal graph (BuildSignalGraph: voices bound, module rows registered,
// buses named and connected, routes added, effects started). The host's
// outputs reach the output bus whenever their pointers change.
//
// Files: Dravo.cpp (configuration, construction, open, identity, outputs),
// DravoGraph.cpp (the signal graph), DravoGraphTables.cpp (its data),
// DravoReactions.cpp (reactions to changed parameters: synthesis and
// effects), DravoSampleReactions.cpp (the sample stores, their display,
// exports and imports), DravoModuleMenus.cpp (the module file menus),
// DravoParameterMap.cpp (the parameter map and the factory controller
// bindings), DravoPrograms.cpp (program rules and the legacy upgrade),
// DravoPresets.cpp (presets and their samples), DravoEditorCommands.cpp
// (editor commands, audition, imported envelopes).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/Disk.h"
#include "framework/Inter.h"
#include "product/DravoGlo.h"
#include "product/DravoInst.h"
#include "product/DravoTone.h"
#include "product/editor/DravoUserBank.h"
#include "shell/InBuffer2.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"
#include "waves/WaveRAM.h"
#include "waves/WaveRAM2.h"
#include "waves/WaveTable.h"

class SynthEngineLink_c;
class WaveSample_c;

class Dravo_c : public Synth, public ImportOwner_i {
 public:
  static constexpr int32_t kSurroundOutputs = 6;
  static constexpr int32_t kStereoOutputs = 2;
  static constexpr int32_t kBusesPerGroup = 6;
  static constexpr int32_t kVersionTextSize = 320;
  static constexpr int32_t kLayers = 4;
  static constexpr int32_t kLoopLayers = 2;
  static constexpr int32_t kVoices = 32;
  static constexpr int32_t kPathSize = 320;

  explicit Dravo_c(audioMasterCallback audioMaster);
  ~Dravo_c() override;

  static SynthConfig MakeConfig();

  void open() override;
  // The shell's resume, then ApplyProgramSettings for the instrument.
  void resume() override;
  // The product's reactions to a whole program (DravoProgramStart.cpp).
  void ApplyProgramSettings(int32_t instrument);
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput) override;
  bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput) override;
  void ProbeConnectedOutputs() override;
  void OnOutputBuffersChanged() override;
  void OnBlockSizeChanged(int32_t frames) override;
  void ProcessBlock(int32_t frames) override;
  void UpdateVersionText() override;
  // The factory controller bindings (every resume and "Rest.Fact").
  void SetDefaultControllerAssignments() override;

  // Program rules (DravoPrograms.cpp): a new instrument's envelope defaults;
  // after any program change the rules every program obeys; the editor's
  // instrument and page selectors limited to what the product has.
  void InitInstrumentPrograms(int32_t first, int32_t end) override;
  void RefreshInstruments(int32_t first, int32_t end) override;
  void RefreshInstrument(int32_t instrument) override;
  // The shell's reactions, then the product's (DravoReactions.cpp; number -1
  // with no owner: a whole program landed, every reaction that follows the
  // program runs). Reactions that touch files or settings run on the idle
  // side when the change was made in the block or under a parameter lock.
  void OnParameterChanged(int32_t set, Part_c* part, int32_t number) override;
  // The shell's file parameters and every parameter of the sample stores.
  bool IsFileParameter(const Part_c* part, int32_t number) override;
  // "ExpWTG Sample" n (216..219): layer n - 216's wavetable source trimmed
  // to its window and written to the path the parameter holds; the layer's
  // wave position keeps its place in the shorter source.
  void TrimWavetableSample(int32_t set, int32_t number);
  // The module file command chosen in a module menu of the global part
  // (load, save, copy, paste, init of the module the menu stands for).
  void HandleModuleMenu(int32_t set, Part_c* part, int32_t number);
  // Makes the types of effect slots 2 to 5 distinct (they share rack X),
  // leaving selector kept (0..3, -1: none) as it is, and writes them back.
  void KeepEffectTypesDistinct(int32_t set, int32_t kept);
  // Converts a program stored by an older version (set 0) into the current
  // layout and marks it converted ("Detune" -1).
  void UpgradeLegacyProgram();
  // Converts the program when it has landed (number -1, no owner) or its
  // "Detune" changed, and it is an older one.
  void UpgradeIfLegacy(int32_t number, Part_c* part);

  // Presets and their samples (DravoPresets.cpp). A captured program names
  // only the samples its generator types use; a saved preset carries raw
  // float copies of them beside it; a loaded one finds them again there.
  void ClearUnusedSampleSlots();
  int32_t GetProgramChunk(int32_t slot, void** data) override;
  void SavePresetFile(int32_t instrument, const char* path) override;
  int32_t LoadPresetFile(int32_t instrument, const char* path) override;
  // The second half of a preset load (under instrument 0's render lock).
  void ReloadSamples(int32_t instrument);
  // Loads and saves again instrument 0's preset and every later one of its
  // folder; presets that fail to load are skipped and listed. Always false.
  bool LoadNextPresetFile();

  // Editor commands, audition and imports (DravoEditorCommands.cpp).
  bool HandleEditorCommand(int32_t code, int32_t slot, int32_t value, void* data) override;
  // The displayed zone sample of loop sampler 0 or 1.
  const std::atomic<WaveSample_c*>* GetShownSampleHolder(int32_t loopSampler) override;
  void AuditionNote(int32_t instrument, const NoteC_c& note) override;
  // The SoundFont importer's volume envelope into the amplifier envelope.
  void ApplyImportedEnvelope(int32_t set, const ImportedEnvelope* envelope) override;

  // The start-up bank's folder: the data folder (settings value "DravoData",
  // else the user's data folder's "Quarnel/Velmot3"), then "Velmot 3 Banks"
  // and "Ambient Sounds".
  void GetStartupBankPath(char* path, int32_t size);
  // Loads the start-up bank's first program (or the one used last) unless a
  // program is already in place; either way its programs are listed.
  void LoadStartupBank() override;
  // The product's folder in the user's data folder.
  static constexpr const char* kDataFolderName = dravo_user_bank::kDataFolderName;
  // The name its settings values begin with ("DravoData").
  static constexpr const char* kInternalName = "Dravo";

  // Set once the instance renders stereo; never cleared for its lifetime.
  bool IsStereoOutput() const { return stereoOutput_.load(); }
  // Null when there was no memory for it (the instance then has no editor).
  SynthEngineLink_c* GetEngineLink() const { return engineLink_.get(); }

  // The module of a graph id of the product (0 to 10, 100 to 164), null for
  // the others and for modules the build does not have.
  Part_c* GraphModule(int32_t graphId);
  // The bus of the signal graph (DravoGraphTables.h order).
  InBuffer2_c& GetBus(int32_t bus);

  DravoGlo_c& GetGlobals() { return globals_; }
  DravoInst_c& GetInstrumentPart() { return instrument_; }
  DravoTone_c& GetVoicePart(int32_t voice);
  WaveRAM_c& GetTimeSampleStore(int32_t layer);
  WaveTable_c& GetWavetableStore(int32_t layer);
  WaveRAM2_c& GetMultisampleStore(int32_t layer);
  const char* GetPresetFolder() const { return presetFolder_; }
  // The zone the sample display of multisample part j shows, and its sample
  // (null until a display reaction ran).
  int32_t GetDisplayedZone(int32_t j) const { return displayedZone_[j & 1]; }
  WaveSample_c* GetDisplayedZoneSample(int32_t j) const { return displayedZoneSample_[j & 1]; }

 private:
  // Makes the engine link and the editor; without either the instance runs
  // headless.
  void CreateEditor();
  // Fills the parameter map, its links, mirrors and special indices from the
  // product's table; false when the map is missing.
  bool FillParameterMap();
  void BuildSignalGraph();
  // One change as the reactions see it.
  struct Change {
    int32_t set;
    Part_c* part;
    int32_t number;
    // A whole program: number -1 and no owner.
    bool All() const { return number == -1 && part == nullptr; }
    bool Is(const Part_c* owner, int32_t n) const { return part == owner && number == n; }
  };
  // The product's reactions in their order (DravoReactions.cpp).
  void ReactToChange(const Change& c);
  // Posts the change to the idle side when file or settings work must not
  // run on this thread now; true when it did.
  bool DeferFileReaction(const Change& c);
  void ActivateModulationRows(int32_t set);
  void KeepKnobMovementLinear();
  void FollowFilterSettings(const Change& c);
  void FollowFlangerInversion(const Change& c);
  // The effect slots follow their type parameters and their mix amounts.
  void ReactToEffectSlots(int32_t set, Part_c* part, int32_t number);
  // Each slot's mix amount into the wet parameter of the module or modules
  // behind it, for the instrument's set.
  void ApplySlotMix(int32_t set, int32_t slot);
  void FollowFreeRunningLfos(const Change& c);
  // False when the global part has no set for the instrument: nothing after
  // it can run.
  bool FollowVoiceCount(const Change& c);
  // The instrument of a set, null for a set of none.
  Instrument_c* InstrumentOfSet(int32_t set) const;
  // Sample stores and their display (DravoSampleReactions.cpp).
  void ExportTimeSample(const Change& c);
  void FollowZoneLoads(const Change& c);
  void UpdateSampleNameControls(const Change& c);
  void FollowSampleDisplays(const Change& c);
  void ShowZone(int32_t set, int32_t j);
  void FitSliderSize(int32_t set, int32_t j);
  void ImportSoundFont(const Change& c);
  // Every 5.1 panner of the voices and of the effect section writes stereo.
  void SwitchPannersToStereo();
  // File loading of all ten sample stores.
  void SetAllSampleLoading(bool on);
  // Voice 0's module of a graph id (its sets are every voice's).
  Part_c* VoiceModule(int32_t graphId);
  // The parameters no held-note cache and no effect switch derives
  // anything from count their writes in uncachedWrites_: those of the
  // voices' modules the voice names (DravoTone_c::PiecesKeepFrom), the
  // racks' sets that no voice shares, and the instruments' counts of
  // sounding notes.
  void CountUncachedWritesApart();
  // 20 log10 of a mix gain in the volume's 0.2 dB steps; silence gives the
  // volume parameter's minimum.
  int32_t LegacyMixVolume(double gain, int32_t parameter);

  // Members in construction order (destroyed in reverse).
  WaveRAM_c timeSamples_[kLayers];
  WaveTable_c wavetables_[kLayers];
  WaveRAM2_c multisamples_[kLoopLayers];
  DravoInst_c instrument_;
  DravoTone_c voices_[kVoices];
  char presetFolder_[kPathSize] = {};
  DravoGlo_c globals_;
  // Writes to parameters no held-note cache derives anything from (the
  // voices and the section's switches read the instance's epoch), so
  // automating an effect or a voice's cutoff keeps those caches. A cache
  // over these parameters would read this count.
  std::atomic<uint32_t> uncachedWrites_{0};
  Disk_c disk_;
  // One array: the voice buses (the first eight, DravoGraphTables.h) side
  // by side, which the voices' restart reads from the first alone.
  InBuffer2_c buses_[2 * kBusesPerGroup];
  bool presetLoading_ = false;
  // The program of the running load landed: its samples move to its folder.
  bool relocateSamples_ = false;
  int32_t displayedZone_[kLoopLayers] = {};
  // Read by the editor's sample displays while a reaction may re-point it.
  std::atomic<WaveSample_c*> displayedZoneSample_[kLoopLayers] = {};

  std::atomic<bool> stereoOutput_{false};
  // Per instance, so queries from several instances never write shared records.
  VstSpeakerArrangement inputArrangement_{};
  VstSpeakerArrangement outputArrangement_{};
  // The editor's way into this object; it goes first, so the editor forgets
  // the engine before any member it could reach.
  std::unique_ptr<SynthEngineLink_c> engineLink_;
};
