#include "generators/Generator.h"

#include <algorithm>

#include "shell/InBuffer2.h"

namespace {
// Detuning per cent of spread, by copy (copy 0 plays at the note's pitch).
constexpr float kSpreadSlope[Generator_c::kCopies] = {0.0f, 0.0011f, -0.00117f, -0.00056f, 0.0006f};
constexpr int32_t kDefaultNote = 60;
constexpr int32_t kUntrackedNote = 24;
}  // namespace

Generator_c::Generator_c(bool mayFinish) : mayFinish_(mayFinish) {
  // A generator that starts a note before the signal graph reached it asks
  // the shell's patch bay for the links of the note's set.
  routeOnNote_ = true;
}

Generator_c::~Generator_c() = default;

void Generator_c::AttachVoice(ShellLink_c* shell, FrameBitSets* frameTable) {
  // The tuning table arrives later, when the shell registers the module row.
  Attach(shell, nullptr);
  frameTable_ = frameTable;
}

void Generator_c::SetInputMode(int32_t mode) {
  inputMode_ = mode;
}

void Generator_c::SetMonoOutput(int32_t mode) {
  monoOutput_ = mode;
}

void Generator_c::SetControlStreams(const float* amplitude, const float* pitch, const float* auxiliary) {
  ampStream_ = amplitude;
  pitchStream_ = pitch;
  auxStream_ = auxiliary;
  ControlStreamsRebound();
}

float Generator_c::SpreadFactor(int32_t copy, float spread) {
  if (copy <= 0 || copy >= kCopies) return 1.0f;
  return 1.0f + kSpreadSlope[copy] * spread;
}

bool Generator_c::Render(int32_t frames) {
  return RenderWith(
      frames, [this](int32_t f, float spread) { return RenderSpread(f, spread); },
      [this](int32_t f) { return RenderCopy(f, 0); });
}

bool Generator_c::RenderSpread(int32_t frames, float spread) {
  // The note has ended only when every copy has: the copies run at
  // different speeds, and the fastest one must not cut the others off.
  bool allFinished = true;
  for (int32_t copy = 0; copy < kCopies; ++copy) {
    pitchFactor_ = SpreadFactor(copy, spread);
    allFinished = RenderCopy(frames, copy) && allFinished;
  }
  pitchFactor_ = 1.0f;
  return allFinished;
}

bool Generator_c::RenderCopy(int32_t frames, int32_t copy) {
  switch (inputMode_) {
    case kNoInput:
      return RenderPlain(frames, copy);
    case kRateMod:
      return RenderRateMod(frames, copy);
    case kAmpMod:
      return RenderAmpMod(frames, copy);
    default:
      return false;
  }
}

bool Generator_c::RenderPlain(int32_t, int32_t) {
  return false;
}
bool Generator_c::RenderAmpMod(int32_t, int32_t) {
  return false;
}
bool Generator_c::RenderRateMod(int32_t, int32_t) {
  return false;
}

void Generator_c::StartNote(int32_t set, Note_c note, bool flag) {
  Part_c::StartNote(set, note, flag);
}

int32_t Generator_c::NoteNumber(int32_t key, int32_t trackIndex, int32_t octaveIndex, int32_t semitoneIndex) {
  if (!tuning_) return kDefaultNote;
  // The set the note start looked up, read directly: through the set map
  // every read cost more than the arithmetic. No set reads as zero, as the
  // map's reads do.
  const Parameter_c* p = currentParameters_;
  const auto integer = [p](int32_t index) { return p ? p[index].GetInt() : 0; };
  int32_t n = key;
  if (trackIndex != -1 && !(p && p[trackIndex].IsOn())) n = kUntrackedNote;
  if (octaveIndex != -1) n += integer(octaveIndex) * tuning_->GetNotesPerOctave();
  if (semitoneIndex != -1) n += integer(semitoneIndex);
  return n;
}

float Generator_c::NoteFrequency(int32_t key, int32_t trackIndex, int32_t octaveIndex, int32_t semitoneIndex,
                                 int32_t centIndex) {
  float x = static_cast<float>(NoteNumber(key, trackIndex, octaveIndex, semitoneIndex));
  const Parameter_c* p = currentParameters_;
  if (centIndex != -1 && p) x += p[centIndex].GetReal() * 0.01f;
  return NoteToFrequency(std::clamp(x, 0.0f, 127.0f));
}

float* Generator_c::OpenMonoOutput() {
  // The link itself: no generator reroutes its output, and each piece asks.
  InBuffer2_c* bus = patchLinkA_;
  float* out = nullptr;
  if (!bus || !bus->BeginMonoWrite(&out, false)) return nullptr;
  return out;
}

void Generator_c::CloseMonoOutput() {
  if (InBuffer2_c* bus = patchLinkA_) bus->EndMonoWrite();
}

const float* Generator_c::OpenMonoInput() {
  InBuffer2_c* bus = busA_;
  float* in = nullptr;
  if (!bus || !bus->GetMonoRead(&in, false)) return nullptr;
  return in;
}

int32_t Generator_c::OpenModulationInput(const float** input, const float* fallback) {
  *input = OpenMonoInput();
  if (!*input) *input = fallback;
  return *input ? inputMode_ : kNoInput;
}

Parameter_c* Generator_c::BeginDefinitions(ParaSet_c** shared, int32_t sets, int32_t count) {
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, count)) return nullptr;
  return paraSet_->GetSet(0);
}

void Generator_c::DefineVersionAndPitch(Parameter_c* p) {
  p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[1].DefineOffOn("On/Off", 1);
  p[2].DefineNumeric("Octave", "", 0.0f, -3, 3, 0, 0, 0);
  p[3].DefineNumeric("Semitone", "", 0.0f, -11, 11, 0, 0, 0);
  p[4].DefineNumeric("Cent", "", 0.0f, -99, 99, 0, 0, 0);
}
