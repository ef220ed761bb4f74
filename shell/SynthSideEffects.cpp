// Settings that are switches of the shell itself, and the editor's command
// entry. After every value change the value core calls OnParameterChanged,
// which turns changes of the synth-wide and per-instrument settings into
// actions: the edit instrument, the global tuning, the controller-feedback
// mode, the on-screen keyboard, program and bank numbers, preset paths, mute
// and solo, output selection, the MIDI receive switches and transposition.
// Number -1 (a whole program arrived) refreshes everything derived from the
// settings. The product overrides OnParameterChanged and calls this one.
//
// It runs on whatever thread changed the value, the audio thread included
// (controllers), and inside the value change that caused it. So everything
// that loads, saves or reorganises is posted to the idle queue when it would
// otherwise run on the audio thread, under a parameter lock or outside a
// host call, and notes and controller feedback go to the audio queue.
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/ParameterLocks.h"
#include "shell/StepSeq.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

namespace {

// "keyboard": note x 1000 + velocity; 200000 and above plays nothing.
constexpr int32_t kKeyboardLimit = 200000;
constexpr int32_t kKeyboardNoteScale = 1000;
// "Glo Tune" in tenths of a hertz for A.
constexpr double kConcertPitchTenths = 4400.0;

// Editor command codes.
enum EditorCommand : int32_t {
  kCommandKey = 5,
  kCommandPresetPathAsText = 13,
  kCommandNextProgram = 15,
  kCommandPreviousProgram = 16,
  kCommandFlipFrame = 51,
  kCommandAudition = 61,
  kCommandAssign = 62,
  kCommandSpareOn = 63,
  kCommandSpareOff = 64,
};

}  // namespace

void Synth::OnParameterChanged(int32_t set, Part_c* part, int32_t number) {
  const bool all = number == -1;
  const int32_t i = set;
  if (part == &synGlo_ && number == SynGlo_c::kEditIns) {
    const int32_t wanted = synGlo_.GetInt(0, SynGlo_c::kEditIns);
    // From a controller (no host call on this thread) or on the audio side
    // the switch, which redraws the whole editor and tells the host, waits
    // for the idle side.
    if ((!InHostCall() || OnAudioSide()) && life_.ConstructionCount() == 0) {
      PostIdleCommand(IdleQueueCommand::kEditInstrument, static_cast<int16_t>(wanted), 0, nullptr, nullptr,
                      CmdBuffer_c::kAppend);
    } else {
      SelectEditInstrument(wanted);
    }
    return;
  }
  if (all || (part == &synGlo_ && number == SynGlo_c::kGloTune)) {
    const double tenths = synGlo_.GetInt(0, SynGlo_c::kGloTune);
    // A quarter of the octave distance from 440 Hz; the factor is 2^(4 x offset).
    const double offset = tenths > 0.0 ? std::log(tenths / kConcertPitchTenths) / (4.0 * std::log(2.0)) : 0.0;
    globalTuneOffset_.store(static_cast<float>(offset), std::memory_order_relaxed);
    globalTuneFactor_.store(static_cast<float>(std::exp2(4.0 * offset)), std::memory_order_relaxed);
  }
  if (all || (part == &synGlo_ && number == SynGlo_c::kMidiCCMode)) {
    const int32_t mode = synGlo_.GetInt(0, SynGlo_c::kMidiCCMode);
    const int32_t previous = controllers_.SetFeedbackMode(mode);
    // "receive only" to "receive+send": the host hears every assigned value once.
    if (mode == previous + 1) {
      PostAudioCommand(AudioQueueCommand::kControllerFeedback, -1, -1, nullptr, nullptr, CmdBuffer_c::kNewestWins);
    }
  }
  if (part == &synGlo_ && number == SynGlo_c::kKeyboard) {
    const int32_t v = synGlo_.GetInt(0, SynGlo_c::kKeyboard);
    if (v >= 0 && v < kKeyboardLimit) {
      NoteC_c note(std::clamp(v / kKeyboardNoteScale, 0, 127), std::clamp(v % kKeyboardNoteScale, 0, 127), 0);
      PostNote(static_cast<int16_t>(i), note, note.velocity != 0);
    }
  }
  if (part == &synGloIns_) {
    switch (number) {
      case SynGloIns_c::kSolo:
        ApplySoloMute(i, true, 0, config_.instruments - 1, false);
        break;
      case SynGloIns_c::kMute:
        ApplySoloMute(i, false, 0, config_.instruments - 1, false);
        break;
      case SynGloIns_c::kOutputSelection:
        ports_.ApplyOutputSelection(i);
        break;
      case SynGloIns_c::kBank:
        PostIdleCommand(IdleQueueCommand::kSelectBank, static_cast<int16_t>(i),
                        static_cast<int16_t>(synGloIns_.GetInt(i, SynGloIns_c::kBank)), nullptr, nullptr,
                        CmdBuffer_c::kAppend);
        break;
      case SynGloIns_c::kProgram:
        curProgram = synGloIns_.GetInt(GetEditInstrument(), SynGloIns_c::kProgram);
        PostIdleCommand(IdleQueueCommand::kInstrumentProgram, static_cast<int16_t>(i),
                        static_cast<int16_t>(synGloIns_.GetInt(i, SynGloIns_c::kProgram)), nullptr, nullptr,
                        CmdBuffer_c::kAppend);
        break;
      default:
        break;
    }
  }
  if (part == &synGlo_ && number == SynGlo_c::kProgram) curProgram = synGlo_.GetInt(0, SynGlo_c::kProgram);
  if (part == &synGloIns_ && (number == SynGloIns_c::kPresetSavePath || number == SynGloIns_c::kPresetLoadPath)) {
    // Files are never touched on the audio thread, nor while this thread
    // holds a parameter lock (loading takes the render lock, and a lock
    // taken in the other order elsewhere must never meet this one): the
    // reaction runs again on the idle side.
    if (MustDeferFileWork()) {
      PostParameterReaction(i, part, number);
      return;
    }
    std::string path;
    {
      // Here also on the idle side, outside any change: the text is read
      // while no load replaces it.
      const ParameterLocks values(*this, ParameterLocks::Hold::kValues, kStorePerProgram, i);
      synGloIns_.GetTextString(i, number, path);
    }
    if (number == SynGloIns_c::kPresetSavePath) {
      SavePresetFile(i, path.c_str());
    } else {
      if (!path.empty() && LoadPresetFile(i, path.c_str()) == 0) {
        OsLib_c::ErrorBox("Load Error", "This preset could not be loaded!");
      }
      return;
    }
  }
  const bool receiveRow = number == SynGloIns_c::kReceiveModWheel || number == SynGloIns_c::kReceiveAftertouch ||
                          number == SynGloIns_c::kReceiveSustainPed || number == SynGloIns_c::kNoteFade;
  if (receiveRow && part != &synGloIns_) return;
  Instrument_c* instrument = i >= 0 && i < config_.instruments ? GetInstrument(i) : nullptr;
  if (instrument != nullptr && (all || part == &synGloIns_)) {
    if (all || number == SynGloIns_c::kReceiveModWheel) {
      instrument->SetReceiveModWheel(synGloIns_.GetBool(i, SynGloIns_c::kReceiveModWheel));
    }
    if (all || number == SynGloIns_c::kReceiveAftertouch) {
      instrument->SetReceiveAftertouch(synGloIns_.GetBool(i, SynGloIns_c::kReceiveAftertouch));
    }
    if (all || number == SynGloIns_c::kReceiveSustainPed) {
      instrument->SetReceiveSustain(synGloIns_.GetBool(i, SynGloIns_c::kReceiveSustainPed));
    }
    if (all || number == SynGloIns_c::kNoteFade) {
      PostAudioCommand(AudioQueueCommand::kReleaseNotes, static_cast<int16_t>(i), 0, nullptr, nullptr,
                       CmdBuffer_c::kNoDuplicates);
      instrument->SetTranspose(synGloIns_.GetInt(i, SynGloIns_c::kNoteFade));
    }
  }
  if (all) {
    for (int32_t m = 0; m < parameterMap_.GetTotal(); ++m) {
      const EPAS_c* entry = parameterMap_.GetEntry(m);
      if (entry == nullptr || !entry->GetCallback()) continue;
      const ParameterMap::Target target = parameterMap_.Lookup(m);
      entry->GetCallback()(m, target.owner, target.number);
    }
  }
}

bool Synth::PostParameterReaction(int32_t set, Part_c* part, int32_t number) {
  return PostIdleCommand(IdleQueueCommand::kParameterReaction, static_cast<int16_t>(set), static_cast<int16_t>(number),
                         part, nullptr, CmdBuffer_c::kNoDuplicates);
}

bool Synth::IsFileParameter(const Part_c* part, int32_t number) {
  if (part == nullptr) return false;
  // Every change of a system setting is written to the settings store.
  if (part == &sysGlo_) return true;
  // Learning on and off and the table's modes read and write the settings
  // store, ask questions and run file commands.
  if (part == &ecs2_) return number == -1 || number == ECS2_c::kOnOff || number == ECS2_c::kMode;
  if (part == &noteFreqTable_) {
    return number == -1 || number == NoteFreqTable_c::kTunFilePath || number == NoteFreqTable_c::kLoadCommand;
  }
  if (part == &synGloIns_) {
    return number == SynGloIns_c::kPresetLoadPath || number == SynGloIns_c::kPresetSavePath;
  }
  // An arpeggiator's module-file menu loads, saves and asks the user.
  if (dynamic_cast<const StepSeq_c*>(part) != nullptr) return number == StepSeq_c::kFileIO;
  if (part == &synGlo_) {
    return number == SynGlo_c::kECSSavePath || number == SynGlo_c::kECSLoadPath || number == SynGlo_c::kMultiSave ||
           number == SynGlo_c::kMultiLoad;
  }
  return false;
}

const char* Synth::GetInstrumentPresetPath(int32_t instrument) {
  if (instrument < 0 || instrument >= config_.instruments) return nullptr;
  const ParameterLocks values(*this, ParameterLocks::Hold::kValues, kStorePerProgram, instrument);
  synGloIns_.GetText(instrument, SynGloIns_c::kPresetLoadPath, presets_.Browser().PresetPath(), PresetBrowser::kPathSize);
  return presets_.Browser().PresetPath();
}

bool Synth::HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) {
  HostCallScope call(*this);
  const int32_t c = a == -1 ? GetEditInstrument() : a;
  switch (code) {
    case kCommandKey:
      return HandleNavigationKey(b % 256);
    case kCommandPresetPathAsText:
      SetParameterFromText(a, GetInstrumentPresetPath(GetEditInstrument()));
      return true;
    case kCommandNextProgram:
      StepInstrumentProgram(c, true);
      return true;
    case kCommandPreviousProgram:
      StepInstrumentProgram(c, false);
      return true;
    case kCommandFlipFrame:
      notices_.FlipFrame(c);
      return true;
    case kCommandAudition:
      if (const auto* played = static_cast<const Note_c*>(p1))
        AuditionNote(a, NoteC_c(played->key, played->velocity, 0));
      return true;
    case kCommandAssign:
      return true;
    case kCommandSpareOn:
    case kCommandSpareOff:
      notices_.SpareHook2(code == kCommandSpareOn);
      return true;
    default:
      return false;
  }
}

void Synth::SelectEditInstrument(int32_t instrument) {
  const int32_t n = std::clamp(instrument, 0, std::max(config_.instruments - 1, 0));
  if (n == editInstrument_.load()) return;
  editInstrument_.store(n);
  synGlo_.SetInt(0, SynGlo_c::kEditIns, n);
  notices_.EditInstrument(n);
  curProgram = synGloIns_.GetInt(n, SynGloIns_c::kProgram);
  for (int32_t k = 0; k < config_.instruments; ++k) synGloIns_.SetInt(k, SynGloIns_c::kEdited, k == n ? 1 : 0);
  RefreshEditor();
  if (life_.ConstructionCount() == 0) RequestDisplayUpdate();
}

void Synth::InitInstrumentPrograms(int32_t first, int32_t end) {
  const int32_t from = std::max(first, 0);
  const int32_t to = std::min(end, config_.instruments);
  for (int32_t k = from; k < to; ++k) {
    synGloIns_.SetInt(k, SynGloIns_c::kProgram, k);
    synGloIns_.SetInt(k, SynGloIns_c::kEdited, k == 0 ? 1 : 0);
  }
  RefreshInstruments(first, end);
}

void Synth::RefreshInstruments(int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) RefreshInstrument(i);
}

void Synth::RefreshEffectParts(int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) RefreshEffectPart(i);
}
