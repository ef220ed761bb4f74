// StepSeq_c: parameters, recalculation, the pattern text with its live
// header, and the module-file menu. Runs on the parameter side; it hands the
// audio side atomics and stop requests only.
#include <algorithm>
#include <cstring>
#include <string>

#include "shell/StepSeq.h"
#include "shell/StepSeqShell.h"

namespace {

// "Op.Mode" list text: 11 entries of exactly 8 characters, padded with spaces, so names such as
// "Mod-Only" run straight into the next entry; the assert stops the build if an edit changes the
// total width.
constexpr int32_t kOpModeWidth = 8;
constexpr char kOpModeEntries[] =
    "Off     Mod-OnlyUp      Down    Up/Down Up/Down+Down/Up Down/Up+Random  Chord   AsPlayed";
static_assert(sizeof(kOpModeEntries) - 1 == 11 * kOpModeWidth);

// Entry v - 1 is resolution v; triplets and dotted values as in the note-value lists.
constexpr int32_t kResolutionWidth = 5;
constexpr char kResolutionEntries[] =
    " 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64";
static_assert(sizeof(kResolutionEntries) - 1 == StepSeq_c::kMaxResolution * kResolutionWidth);

constexpr int32_t kFileWidth = 5;
// Five 5-character entries; the "File IO" value 0..4 picks Load, Save, Copy, Paste or Init, and
// ParameterChanged passes that value on.
constexpr char kFileEntries[] = "Load Save Copy PasteInit ";
static_assert(sizeof(kFileEntries) - 1 == 5 * kFileWidth);

// Resolution 13 is entry 12, characters 60 to 64 of the list, which read "1/16 ".
constexpr int32_t kDefaultResolution = 13;  // 1/16

}  // namespace

int32_t StepSeq_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("SEQ1");
}

void StepSeq_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  // A zero or negative set count still gets one set; when AdoptParameterSet refuses, nothing is
  // defined.
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) return;
  ParaSet_c& s = *paraSet_;
  // Every definition goes to set 0; CopyFirstSetToAll then spreads them to the other sets.
  auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
  p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p(kOnOff).DefineOffOn("On/Off", 1);
  p(kOpMode).DefineList("Op.Mode", "", kModeOff, kModeAsPlayed, kOpModeWidth, kModeOff, kOpModeEntries, nullptr);
  p(kResolution)
      .DefineList("Resolution", "Notes", kMinResolution, kMaxResolution, kResolutionWidth, kDefaultResolution,
                  kResolutionEntries, nullptr);
  p(kLength).DefineNumeric("Length", "Steps", 0.0f, 2, maxSteps_, 0, 16, 0);
  p(kOctaves).DefineNumeric("Octaves", "Oct", 0.0f, 1, kMaxOctaves, 0, 1, 0);
  p(kSwing).DefineNumeric("Swing", "%", 0.0f, 0, 100, 0, 0, 0);
  p(kPlayedVeloc).DefineNumeric("Played Veloc", "%", 0.0f, 0, 100, 0, 50, 0);
  p(kFixNote).DefineNote("FixNote", 0, 127, 0, 60);
  p(kFixVelo).DefineNumeric("FixVelo", "", 0.0f, 0, 127, 0, 100, 0);
  // The step text starts as the whole default pattern, so ReadSteps can parse it on the first
  // recalculation.
  p(kStepData).DefineText("StepData", false, false, StepSeqPatternText::DefaultText());
  p(kNoteLength).DefineNumeric("Note Length", "%", 0.0f, 0, 100, 0, 50, 0);
  p(kFileIO).DefineList("File IO", "", 0, 4, kFileWidth, 0, kFileEntries, nullptr);
  p(kRestart).DefineOffOn("On/Off", 1);
  s.CopyFirstSetToAll();
}

// Clamps the current parameters into their ranges and stores them in atomics, reparses the steps
// only when needed, and refreshes the header. Stop requests are set only on a full recalculation
// (index -1) or a change of "Op.Mode". Nothing is done until parameters, owner and a bound shell
// exist.
void StepSeq_c::Recalculate(int32_t /*reason*/, int32_t /*set*/, int32_t index) {
  Parameter_c* p = currentParameters_;
  if (!p || !owner_ || !shell_.Bound()) return;
  // Read before the store below, so the test at the end compares the old mode with the new one.
  const int32_t before = mode_.load(std::memory_order_relaxed);
  const int32_t mode =
      std::clamp(p[kOpMode].GetInt(), static_cast<int32_t>(kModeOff), static_cast<int32_t>(kModeAsPlayed));
  mode_.store(mode, std::memory_order_relaxed);
  patternLength_.store(std::clamp(p[kLength].GetInt(), 2, maxSteps_), std::memory_order_relaxed);
  // Percent values become fractions: a "Note Length" of 50 is stored as 0.5.
  noteFraction_.store(std::clamp(p[kNoteLength].GetInt(), 0, 100) / 100.0f, std::memory_order_relaxed);
  octaveCount_.store(std::clamp(p[kOctaves].GetInt(), 1, kMaxOctaves), std::memory_order_relaxed);
  swing_.store(std::clamp(p[kSwing].GetInt(), 0, 100) / 100.0f, std::memory_order_relaxed);
  playedVelocity_.store(std::clamp(p[kPlayedVeloc].GetInt(), 0, 100) / 100.0f, std::memory_order_relaxed);
  resolution_.store(std::clamp(p[kResolution].GetInt(), kMinResolution, kMaxResolution), std::memory_order_relaxed);
  restart_.store(p[kRestart].IsOn(), std::memory_order_relaxed);
  if (index == -1 || index == kStepData) ReadSteps();
  // Runs after patternLength_ is stored, so the header's length byte already shows the new length.
  PublishHeader(GetCurrentSet());

  if (index != -1 && index != kOpMode) return;
  // Leaving the arpeggio for pass-through or "Mod-Only", or entering "Chord"
  // from another arpeggio, ends a pattern that sounds; coming from
  // pass-through always ends what was played straight through.
  if (mode >= kModeUp && before <= kModeModOnly) {
    // The tests count every mode up to kModeModOnly as not arpeggiating and every mode from
    // kModeUp on as arpeggiating: Off to Up sets kRequestModeStop, Up to Chord sets
    // kRequestModeStopIfRunning. fetch_or keeps any request bits already set.
    requests_.fetch_or(kRequestModeStop, std::memory_order_acq_rel);
  } else if ((mode <= kModeModOnly && before >= kModeUp) ||
             (mode == kModeChord && before >= kModeUp && before != kModeChord)) {
    requests_.fetch_or(kRequestModeStopIfRunning, std::memory_order_acq_rel);
  }
}

void StepSeq_c::ReadSteps() {
  uint8_t notes[kSteps];
  uint8_t velocities[kSteps];
  // Any text but a whole pattern leaves the steps as they are.
  if (!StepSeqPatternText::ParseSteps(currentParameters_[kStepData].GetTextPointer(), notes, velocities)) return;
  for (int32_t i = 0; i < kSteps; ++i) {
    stepNote_[i].store(notes[i], std::memory_order_relaxed);
    stepVelocity_[i].store(velocities[i], std::memory_order_relaxed);
  }
}

// A text of any other length is left untouched. A shown step of 3 and a length of 16 become header
// bytes 4 and 17.
void StepSeq_c::PatchHeader(char* text, int32_t length) const {
  if (!text || length != StepSeqPatternText::kTextLength) return;
  text[0] = StepSeqPatternText::HeaderByte(shownStep_.load(std::memory_order_relaxed));
  text[1] = StepSeqPatternText::HeaderByte(patternLength_.load(std::memory_order_relaxed));
}

void StepSeq_c::PublishHeader(int32_t set) {
  // Only the current set's text carries the live step and length.
  if (!paraSet_ || set != GetCurrentSet()) return;
  Parameter_c* text = paraSet_->GetParameter(set, kStepData);
  if (!text || text->GetType() != ParamType::Text) return;
  // Written in place: a whole pattern text owns its bytes, and the header
  // never changes its length.
  char* bytes = static_cast<char*>(text->GetData());
  if (bytes) PatchHeader(bytes, static_cast<int32_t>(std::strlen(bytes)));
}

void StepSeq_c::GetText(int32_t set, int32_t index, char* out, int32_t outSize) {
  Part_c::GetText(set, index, out, outSize);
  // The size test leaves room for a terminator after the whole text; PatchHeader's length check
  // covers a text the base call cut short.
  if (index != kStepData || set != GetCurrentSet() || !out || outSize <= StepSeqPatternText::kTextLength) return;
  PatchHeader(out, static_cast<int32_t>(std::strlen(out)));
}

void StepSeq_c::GetTextString(int32_t set, int32_t index, std::string& out) {
  Part_c::GetTextString(set, index, out);
  if (index != kStepData || set != GetCurrentSet()) return;
  PatchHeader(out.data(), static_cast<int32_t>(out.size()));
}

int32_t StepSeq_c::WriteChunk(void* buffer, int32_t bufferBytes, int32_t set) {
  // Refreshed first so the chunk stores the current step and length.
  PublishHeader(set);
  return Part_c::WriteChunk(buffer, bufferBytes, set);
}

void StepSeq_c::ParameterChanged(int32_t set, int32_t index) {
  Part_c::ParameterChanged(set, index);
  // The base call always runs first; a file command starts only for "File IO" on a ready part with
  // file commands and a parameter set.
  if (index != kFileIO || !IsReady() || shell_.files == nullptr || !paraSet_) return;
  shell_.files->RunFileCommand(this, set, paraSet_->GetInt(set, kFileIO), kModuleName);
}
