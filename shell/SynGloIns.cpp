// Per-instrument settings: the definitions, one set per program slot, and the
// "Output Selection" entries built from the output counts.
#include "shell/SynGloIns.h"

#include <algorithm>

namespace {

// Choke groups: off, this instrument, previous, next, groups 1..9.
constexpr char kChokeEntries[] = " - me prvnxt 1  2  3  4  5  6  7  8  9 ";
// Older spellings of the same entries, so stored texts still match.
constexpr char kChokeAliases[] = "0  X  P  N  1  2  3  4  5xx6xx7xx8xx9xx";
constexpr const char* kChokeAliasLists[] = {kChokeAliases, nullptr};
static_assert(sizeof(kChokeEntries) - 1 == 13 * 3);
static_assert(sizeof(kChokeAliases) - 1 == 13 * 3);

// "link" (-1: the down range follows the up range), then 0..24 semitones.
constexpr char kInsPitchBendDownEntries[] =
    "link  0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21  22  23  24 ";
static_assert(sizeof(kInsPitchBendDownEntries) - 1 == 26 * 4);

constexpr int32_t kOutputEntryWidth = 3;

// "S01", "M12", ...: a letter and two digits (numbers are at most 99).
void PutEntry(char* out, char kind, int32_t number) {
  out[0] = kind;
  out[1] = static_cast<char>('0' + number / 10 % 10);
  out[2] = static_cast<char>('0' + number % 10);
}

}  // namespace

SynGloIns_c::SynGloIns_c(int32_t hostPrograms, int32_t stereoPairs, int32_t monoOutputs)
    : hostPrograms_(hostPrograms < 1 ? 1 : hostPrograms),
      stereoPairs_(std::clamp(stereoPairs, 0, kMaxOutputsOfAKind)),
      monoOutputs_(std::clamp(monoOutputs, 0, kMaxOutputsOfAKind)) {}

SynGloIns_c::~SynGloIns_c() {
  // The descriptors point at the entry text: an owned set goes first.
  if (ownsSet_) {
    delete paraSet_;
    paraSet_ = nullptr;
    ownsSet_ = false;
  }
}

int32_t SynGloIns_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("SYG1");
}

const char* SynGloIns_c::GetOutputEntries() const {
  return outputEntries_ ? outputEntries_.get() : "";
}

void SynGloIns_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) return;

  const int32_t outputs = stereoPairs_ + monoOutputs_;
  // Built once: a set defined earlier may still point at it.
  if (!outputEntries_) {
    const size_t bytes = static_cast<size_t>(outputs) * kOutputEntryWidth + 1;
    outputEntries_ = std::make_unique<char[]>(bytes);
    char* cursor = outputEntries_.get();
    for (int32_t j = 1; j <= stereoPairs_; ++j, cursor += kOutputEntryWidth) PutEntry(cursor, 'S', j);
    for (int32_t k = 1; k <= monoOutputs_; ++k, cursor += kOutputEntryWidth) PutEntry(cursor, 'M', k);
    *cursor = 0;
  }
  const int32_t lastOutput = outputs > 0 ? outputs - 1 : 0;

  ParaSet_c& s = *paraSet_;
  auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
  p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p(kProgram).DefineNumeric("Program", "", 0.0f, 0, hostPrograms_ - 1, 0, 0, 0);
  p(kUnused2).DefineOffOn("Unused", 1);
  p(kUnused3).DefineNumeric("unused ", "", 0.0f, 0, lastOutput, 0, 0, 0);
  p(kMute).DefineOffOn("Mute", 0);
  p(kSolo).DefineOffOn("Solo", 0);
  p(kNotesOn).DefineNumeric("NotesOn", "", 0.0f, 0, 8, 0, 0, 0);
  p(kChoke).DefineList("Choke", "", 0, 12, 3, 0, kChokeEntries, kChokeAliasLists);
  p(kInsChIdx).DefineMidiChannel("InsChIdx", 0, 16, 16);
  p(kUnnamed9).DefineNumeric("", "", 0.0f, -99999999, 99999999, 0, 0, 0);
  p(kEdited).DefineOffOn("Edited", 0);
  p(kLegato).DefineOffOn("Legato", 0);
  p(kPitchBendUp).DefineNumeric("Pitch Bend Up Amount", "semitones", 0.0f, 0, 24, 0, 2, 0);
  p(kUnusedText).DefineText("Unused", false, false, nullptr);
  p(kPresetLoadPath).DefineText("Preset Load Path", false, false, nullptr);
  p(kPresetSavePath).DefineText("Preset Save Path", false, false, nullptr);
  p(kGlobalDisplay).DefineText("Global Display", false, false, nullptr);
  p(kTrigger).DefineNote("Trigger", 0, 127, 0, 36);
  p(kBank).DefineNumeric("Bank", "", 0.0f, 0, 127, 0, 0, 0);
  p(kNoteLo).DefineNote("Note Lo", 0, 127, 0, 0);
  // The zone's upper note carries the same name.
  p(kNoteHi).DefineNote("Note Lo", 0, 127, 0, 127);
  p(kVeloLo).DefineNumeric("Velo Lo", "", 0.0f, 1, 127, 0, 1, 0);
  p(kVeloHi).DefineNumeric("Velo Hi", "", 0.0f, 1, 127, 0, 127, 0);
  p(kNoteFade).DefineNumeric("Note Fade", "", 0.0f, -24, 24, 0, 0, 0);
  p(kVeloFade).DefineNumeric("Velo Fade", "", 0.0f, -127, 127, 0, 0, 0);
  p(kPitchBendDown).DefineList("Pitch Bend Down Amount", "semitones", -1, 24, 4, -1, kInsPitchBendDownEntries, nullptr);
  p(kReceiveModWheel).DefineOffOn("Receive Mod Wheel", 1);
  p(kReceivePitchwheel).DefineOffOn("Receive Pitchwheel", 1);
  p(kReceiveAftertouch).DefineOffOn("Receive Aftertouch", 1);
  p(kReceiveSustainPed).DefineOffOn("Receive SustainPed", 1);
  p(kMasterVol).DefineDecibel("Master Vol", -24, 6, 0, true);
  p(kOutputSelection)
      .DefineList("Output Selection", "", 0, lastOutput, kOutputEntryWidth, 0, outputEntries_.get(), nullptr);
  s.CopyFirstSetToAll();
}
