// NoteFreqTable_c: parameters, the built-in equal table, reactions to changes
// and the analysis of a loaded table. The .TUN reader is in NoteFreqTableFile.cpp.
#include "shell/NoteFreqTable.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/SafeDivide.h"

namespace {

constexpr char kEqualTuningName[] = "12 Tone Equal";
// Parameter changes name sets below this; higher ones are not tuning sets.
constexpr int32_t kSetLimit = 440;
// Neighbouring steps may differ by this much and still count as one step size.
constexpr float kUniformTolerance = 0.03f;
// 12 / ln 2: semitones per natural-log unit of frequency ratio.
constexpr double kSemitonesPerLn = 17.31234;

}  // namespace

NoteFreqTable_c::NoteFreqTable_c() = default;

NoteFreqTable_c::~NoteFreqTable_c() = default;

int32_t NoteFreqTable_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("TUN0");
}

float NoteFreqTable_c::EqualTemperament(int32_t n) {
  return static_cast<float>(kNoteZeroHz * std::pow(2.0, n * 0.083333333333333));
}

bool NoteFreqTable_c::IsUsableFrequency(float f) {
  return std::isfinite(f) && static_cast<double>(f) >= kMinFrequency && static_cast<double>(f) <= kMaxFrequency;
}

void NoteFreqTable_c::SetupGlobalParameters(ParaSet_c** shared) {
  if (AdoptParameterSet(shared, 1, kCount)) {
    ParaSet_c& s = *paraSet_;
    auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
    p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p(kOnOff).DefineOffOn("On/Off", 0);
    p(kFrequencies).DefineFloatArray("Frequencies", kTableSize);
    p(kTunFilePath).DefineText("TUN-File Path", true, false, nullptr);
    p(kLoadCommand).DefineText("Load Command ", false, false, nullptr);
    s.CopyFirstSetToAll();
  }
  currentParameters_ = paraSet_->GetSet(0);

  // The table is the storage of "Frequencies"; without it (its allocation
  // failed) there is no table, and NoteToFrequency gives 0.
  table_ = nullptr;
  Parameter_c* f = paraSet_->GetParameter(0, kFrequencies);
  if (f && f->GetType() == ParamType::FloatArray && f->GetDecimals() >= kTableSize) {
    f->SetArrayValue(kTableSize - 1, 1.0f);
    if (f->GetArrayValue(kTableSize - 1) == 1.0f) table_ = static_cast<float*>(f->GetData());
  }
  if (table_) SetPresetTuning();
}

void NoteFreqTable_c::SetPresetTuning() {
  if (!table_) return;
  for (int32_t n = 0; n < kTableSize; ++n) table_[n] = EqualTemperament(n);
  if (paraSet_) paraSet_->SetText(0, kTunFilePath, kEqualTuningName);
}

int32_t NoteFreqTable_c::RepairTable() {
  if (!table_) return 0;
  int32_t replaced = 0;
  for (int32_t n = 0; n < kTableSize; ++n) {
    if (!IsUsableFrequency(table_[n])) {
      table_[n] = EqualTemperament(n);
      ++replaced;
    }
  }
  return replaced;
}

void NoteFreqTable_c::ParameterChanged(int32_t set, int32_t index) {
  Part_c::ParameterChanged(set, index);
  if (!paraSet_ || set < 0 || set >= kSetLimit) return;

  if (index == -1 || index == kTunFilePath) {
    // A whole set arrives from a chunk: its table is outside input.
    if (index == -1) RepairTable();
    std::string path;
    paraSet_->GetTextString(set, kTunFilePath, path);
    LoadTunFile(path.c_str());
    Analyse();
  } else if (index == kLoadCommand) {
    std::string command;
    paraSet_->GetTextString(set, kLoadCommand, command);
    if (command.empty()) return;
    paraSet_->SetText(set, kTunFilePath, command.c_str());
    ParameterChanged(set, kTunFilePath);
  }
}

void NoteFreqTable_c::Analyse() {
  int32_t notesPerOctave = 12;
  float stepSize = 1.0f;
  const float* f = table_;
  if (f) {
    // Uniform when every step from 43 to 78 has about the ratio of step 42..43.
    const float r = SafeDivide(f[43], f[42]);
    bool uniform = std::isfinite(r) && r > 0.0f;
    for (int32_t n = 44; n <= 78 && uniform; ++n) {
      const float ratio = SafeDivide(r, SafeDivide(f[n], f[n - 1]));
      if (!(std::fabs(ratio - 1.0f) <= kUniformTolerance)) uniform = false;
    }
    if (uniform) {
      const double step = std::log(static_cast<double>(r)) * kSemitonesPerLn;
      if (std::isfinite(step) && step != 0.0) stepSize = static_cast<float>(step);
    }

    // The octave above note 60: the note whose half frequency is nearest f(60).
    float best = f[60];
    for (int32_t n = 61; n <= 126; ++n) {
      const float distance = std::fabs(f[n] * 0.5f - f[60]);
      if (distance < best) {
        best = distance;
        notesPerOctave = n - 60;
      }
    }
  }
  notesPerOctave_.store(notesPerOctave, std::memory_order_relaxed);
  stepSize_.store(stepSize, std::memory_order_relaxed);
}

float NoteFreqTable_c::InterpolateNoteFrequency(float note) const {
  const float* table = table_;
  if (table == nullptr || !std::isfinite(note)) return 0.0f;
  const float whole = std::trunc(note);
  const int32_t i = static_cast<int32_t>(std::clamp(whole, 0.0f, 126.0f));
  return table[i] + (table[i + 1] - table[i]) * (note - static_cast<float>(i));
}
