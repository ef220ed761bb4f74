// Synth-wide settings: the definitions of the one set.
#include "shell/SynGlo.h"

namespace {

// List texts are fixed-width entries joined together.
constexpr char kWQInsMPDEntries[] = "Pan  LevelTune ";
constexpr char kKnobModeEntries[] = "Circular Linear KitVers5";
constexpr char kSampleDisplayEntries[] = "Off Norm";
constexpr char kMidiCCModeEntries[] = "receive onlyreceive+send";

// Each assert ties an entry text to its entry count times the width its DefineList gets, so an
// entry of the wrong length stops the build.
static_assert(sizeof(kWQInsMPDEntries) - 1 == 3 * 5);
static_assert(sizeof(kKnobModeEntries) - 1 == 3 * 8);
static_assert(sizeof(kSampleDisplayEntries) - 1 == 2 * 4);
static_assert(sizeof(kMidiCCModeEntries) - 1 == 2 * 12);

// "link" (-1: the down range follows the up range), then 0..24 semitones.
constexpr char kPitchBendDownEntries[] =
    "link  0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21  22  23  24 ";
// 26 entries of 4 characters: values -1..24 map to entries 0..25, so the default -1 shows "link".
static_assert(sizeof(kPitchBendDownEntries) - 1 == 26 * 4);

}  // namespace

// A negative output count becomes 0, which then bounds both output parameters.
SynGlo_c::SynGlo_c(int32_t outputs) : outputs_(outputs < 0 ? 0 : outputs) {}

SynGlo_c::~SynGlo_c() = default;

int32_t SynGlo_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("SYG0");
}

void SynGlo_c::SetupParameters(ParaSet_c** shared, int32_t) {
  SetupGlobalParameters(shared);
}

void SynGlo_c::SetupGlobalParameters(ParaSet_c** shared) {
  // All kCount parameters live in one set; if the shared set cannot be adopted, nothing is
  // defined.
  if (!AdoptParameterSet(shared, 1, kCount)) return;
  ParaSet_c& s = *paraSet_;
  auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
  const int32_t outs = outputs_;

  p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p(kEditIns).DefineNumeric("Edit Ins", "", 0.0f, 0, 64, 0, 0, 0);
  p(kUndoRedo).DefineOffOn("Undo/Redo", 0);
  p(kGloTune).DefineNumeric("Glo Tune", "", 0.0f, 4153, 4662, 1, 4400, 0);
  p(kCCAssignActive).DefineOffOn("CCAssignActive", 0);
  p(kSavedOrLoadedPresets).DefineOffOn("Saved or Loaded Presets", 0);
  p(kCpuLoad).DefineNumeric("CPU Load", "%", 0.0f, 0, 1000, 1, 0, 0);
  p(kSRFactor).DefineNumeric("SRFactor", "", 0.0f, 10, 100, 2, 100, 0);
  p(kVelCurve).DefineNumeric("VelCurve", "", 0.0f, 0, 9, 0, 5, 0);
  p(kAutomatik1).DefineOffOn("Automatik 1", 0);
  p(kKeyboard).DefineNumeric("keyboard", "", 0.0f, 0, 1000000, 0, 0, 0);
  // "Stereo Outs" and "Mono Outs" share the same upper bound, the whole count given to the
  // constructor, not a split between them.
  p(kStereoOuts).DefineNumeric("Stereo Outs", "", 0.0f, 0, outs, 0, 1, 0);
  p(kMonoOuts).DefineNumeric("Mono Outs", "", 0.0f, 0, outs, 0, 0, 0);
  // List values count from the minimum, so value 0 is the first entry and value 2 the third, "Tune
  // ".
  p(kWQInsMPD).DefineList("WQ Ins MPD", "", 0, 2, 5, 0, kWQInsMPDEntries, nullptr);
  p(kKnobMode).DefineList("", "", 0, 2, 8, 0, kKnobModeEntries, nullptr);
  p(kUnnamedSwitch).DefineOffOn("", 0);
  p(kGenerationRange).DefineNumeric("Generation Range", "%", 4.0f, 0, 100, 2, 5, 0);
  p(kECSSavePath).DefineText("ECS Save Path", false, false, nullptr);
  p(kECSLoadPath).DefineText("ECS Load Path", false, false, nullptr);
  p(kVersionText).DefineText("Version string to display", false, false, nullptr);
  p(kSystemErrorCode).DefineNumeric("System Error Code", "", 0.0f, 0, 65535, 0, 0, 0);
  p(kSynthEdited).DefineOffOn("SynthEdited", 0);
  p(kChoke).DefineOffOn("Choke", 1);
  p(kSampleDisplay).DefineList("Sample Display", "", 0, 1, 4, 0, kSampleDisplayEntries, nullptr);
  p(kKitNameDisplay).DefineText("Kit Name Display", true, true, nullptr);
  p(kEditPage).DefineNumeric("Edit Page", "", 0.0f, 0, 99, 0, 0, 0);
  p(kProgram).DefineNumeric("Program", "", 0.0f, 0, 127, 0, 0, 0);
  p(kBank).DefineNumeric("Bank", "", 0.0f, 0, 127, 0, 0, 0);
  p(kMasterVol).DefineDecibel("Master Vol", -24, 6, 0, true);
  p(kMultiSave).DefineText("Multi Save", false, false, nullptr);
  p(kMultiLoad).DefineText("Multi Load", false, false, nullptr);
  p(kPitchBendUp).DefineNumeric("Pitch Bend Up Amount", "semitones", 0.0f, 0, 24, 0, 2, 0);
  // A minimum of -1 and a maximum of 24 give the 26 entries that the assert above checks.
  p(kPitchBendDown).DefineList("Pitch Bend Down Amount", "semitones", -1, 24, 4, -1, kPitchBendDownEntries, nullptr);
  // The default 1 selects the second entry, "receive+send".
  p(kMidiCCMode).DefineList("MIDI CC Mode", "", 0, 1, 12, 1, kMidiCCModeEntries, nullptr);
  s.CopyFirstSetToAll();
}
