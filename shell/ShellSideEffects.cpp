// The shell's reactions to its own settings, the edit instrument and the
// shell's editor commands (ShellSideEffects.h says who calls them on which
// thread).
#include "shell/ShellSideEffects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/Note.h"
#include "platform/os/OsLib.h"
#include "shell/AudioPorts.h"
#include "shell/CommandPost.h"
#include "shell/ControllerRouting.h"
#include "shell/ECS2.h"
#include "shell/EditorNotices.h"
#include "shell/Instrument.h"
#include "shell/LifeCycleState.h"
#include "shell/NoteFreqTable.h"
#include "shell/ParameterMap.h"
#include "shell/QueueCommand.h"
#include "shell/StepSeq.h"
#include "shell/SynthThreadState.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SysGlo.h"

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

// Navigation keys (VST virtual key codes).
constexpr int32_t kKeyLeft = 11;
constexpr int32_t kKeyRight = 13;

// An instrument's parameter lock for a scope: a text is read while no load
// or change replaces it. A slot that does not exist holds nothing.
class ValueLock {
 public:
  explicit ValueLock(Instrument_c* part) : lock_(part != nullptr ? &part->GetRenderLockB() : nullptr) {
    if (lock_ != nullptr) lock_->Enter();
  }
  ~ValueLock() {
    if (lock_ != nullptr) lock_->Leave();
  }
  ValueLock(const ValueLock&) = delete;
  ValueLock& operator=(const ValueLock&) = delete;

 private:
  Lock_c* lock_;
};

}  // namespace

Instrument_c* ShellSideEffects::InstrumentAt(int32_t i) const {
  return table_ && i >= 0 && i < instruments_ ? table_[static_cast<size_t>(i)] : nullptr;
}

void ShellSideEffects::OnParameterChanged(int32_t set, Part_c* part, int32_t number) {
  SynGlo_c& glo = settings_.synth;
  SynGloIns_c& ins = settings_.instruments;
  const bool all = number == -1;
  const int32_t i = set;
  if (part == &glo && number == SynGlo_c::kEditIns) {
    const int32_t wanted = glo.GetInt(0, SynGlo_c::kEditIns);
    // From a controller or on the audio side the switch, which redraws the
    // whole editor and tells the host, waits for the idle side.
    if (EditSwitchWaits()) {
      targets_.post.PostIdleCommand(IdleQueueCommand::kEditInstrument, static_cast<int16_t>(wanted), 0, nullptr,
                                    nullptr, CmdBuffer_c::kAppend);
    } else {
      SelectEditInstrument(wanted);
    }
    return;
  }
  if (all || (part == &glo && number == SynGlo_c::kGloTune)) ApplyGlobalTune();
  if (all || (part == &glo && number == SynGlo_c::kMidiCCMode)) {
    const int32_t mode = glo.GetInt(0, SynGlo_c::kMidiCCMode);
    const int32_t previous = targets_.controllers.SetFeedbackMode(mode);
    // "receive only" to "receive+send": the host hears every assigned value once.
    if (mode == previous + 1) {
      targets_.post.PostAudioCommand(AudioQueueCommand::kControllerFeedback, -1, -1, nullptr, nullptr,
                                     CmdBuffer_c::kNewestWins);
    }
  }
  if (part == &glo && number == SynGlo_c::kKeyboard) {
    const int32_t v = glo.GetInt(0, SynGlo_c::kKeyboard);
    if (v >= 0 && v < kKeyboardLimit) {
      NoteC_c note(std::clamp(v / kKeyboardNoteScale, 0, 127), std::clamp(v % kKeyboardNoteScale, 0, 127), 0);
      targets_.post.PostNote(static_cast<int16_t>(i), note, note.velocity != 0);
    }
  }
  if (part == &ins) {
    switch (number) {
      case SynGloIns_c::kSolo:
      case SynGloIns_c::kMute:
        hooks_.ApplySoloMute(i, number == SynGloIns_c::kSolo, 0, instruments_ - 1, false);
        break;
      case SynGloIns_c::kOutputSelection:
        targets_.ports.ApplyOutputSelection(i);
        break;
      case SynGloIns_c::kBank:
        targets_.post.PostIdleCommand(IdleQueueCommand::kSelectBank, static_cast<int16_t>(i),
                                      static_cast<int16_t>(ins.GetInt(i, SynGloIns_c::kBank)), nullptr, nullptr,
                                      CmdBuffer_c::kAppend);
        break;
      case SynGloIns_c::kProgram:
        hooks_.SetHostProgram(ins.GetInt(GetEditInstrument(), SynGloIns_c::kProgram));
        targets_.post.PostIdleCommand(IdleQueueCommand::kInstrumentProgram, static_cast<int16_t>(i),
                                      static_cast<int16_t>(ins.GetInt(i, SynGloIns_c::kProgram)), nullptr, nullptr,
                                      CmdBuffer_c::kAppend);
        break;
      default:
        break;
    }
  }
  if (part == &glo && number == SynGlo_c::kProgram) hooks_.SetHostProgram(glo.GetInt(0, SynGlo_c::kProgram));
  if (part == &ins && (number == SynGloIns_c::kPresetSavePath || number == SynGloIns_c::kPresetLoadPath)) {
    // Files are never touched on the audio thread, nor while this thread
    // holds a parameter lock (loading takes the render lock, and a lock
    // taken in the other order elsewhere must never meet this one): the
    // reaction runs again on the idle side.
    if (MustDeferFileWorkOf(owner_)) {
      PostParameterReaction(i, part, number);
      return;
    }
    std::string path;
    {
      // Here also on the idle side, outside any change: the text is read
      // while no load replaces it.
      const ValueLock values(InstrumentAt(i));
      ins.GetTextString(i, number, path);
    }
    if (number == SynGloIns_c::kPresetSavePath) {
      hooks_.SavePresetFile(i, path.c_str());
    } else {
      if (!path.empty() && hooks_.LoadPresetFile(i, path.c_str()) == 0) {
        OsLib_c::ErrorBox("Load Error", "This preset could not be loaded!");
      }
      return;
    }
  }
  const bool receiveRow = number == SynGloIns_c::kReceiveModWheel || number == SynGloIns_c::kReceiveAftertouch ||
                          number == SynGloIns_c::kReceiveSustainPed || number == SynGloIns_c::kNoteFade;
  if (receiveRow && part != &ins) return;
  if (all || part == &ins) ApplyInstrumentSwitches(i, number, all);
  if (all) {
    for (int32_t m = 0; m < map_.GetTotal(); ++m) {
      const EPAS_c* entry = map_.GetEntry(m);
      if (entry == nullptr || !entry->GetCallback()) continue;
      const ParameterMap::Target target = map_.Lookup(m);
      entry->GetCallback()(m, target.owner, target.number);
    }
  }
}

void ShellSideEffects::ApplyGlobalTune() {
  const double tenths = settings_.synth.GetInt(0, SynGlo_c::kGloTune);
  // A quarter of the octave distance from 440 Hz; the factor is 2^(4 x offset).
  const double offset = tenths > 0.0 ? std::log(tenths / kConcertPitchTenths) / (4.0 * std::log(2.0)) : 0.0;
  tuneOffset_.store(static_cast<float>(offset), std::memory_order_relaxed);
  tuneFactor_.store(static_cast<float>(std::exp2(4.0 * offset)), std::memory_order_relaxed);
}

void ShellSideEffects::ApplyInstrumentSwitches(int32_t i, int32_t number, bool all) {
  Instrument_c* instrument = InstrumentAt(i);
  if (instrument == nullptr) return;
  SynGloIns_c& ins = settings_.instruments;
  if (all || number == SynGloIns_c::kReceiveModWheel) {
    instrument->SetReceiveModWheel(ins.GetBool(i, SynGloIns_c::kReceiveModWheel));
  }
  if (all || number == SynGloIns_c::kReceiveAftertouch) {
    instrument->SetReceiveAftertouch(ins.GetBool(i, SynGloIns_c::kReceiveAftertouch));
  }
  if (all || number == SynGloIns_c::kReceiveSustainPed) {
    instrument->SetReceiveSustain(ins.GetBool(i, SynGloIns_c::kReceiveSustainPed));
  }
  if (all || number == SynGloIns_c::kNoteFade) {
    targets_.post.PostAudioCommand(AudioQueueCommand::kReleaseNotes, static_cast<int16_t>(i), 0, nullptr, nullptr,
                                   CmdBuffer_c::kNoDuplicates);
    instrument->SetTranspose(ins.GetInt(i, SynGloIns_c::kNoteFade));
  }
}

bool ShellSideEffects::PostParameterReaction(int32_t set, Part_c* part, int32_t number) {
  return targets_.post.PostIdleCommand(IdleQueueCommand::kParameterReaction, static_cast<int16_t>(set),
                                       static_cast<int16_t>(number), part, nullptr, CmdBuffer_c::kNoDuplicates);
}

bool ShellSideEffects::PostLockedReaction(int32_t set, Part_c* part, int32_t number) {
  return targets_.post.PostIdleCommand(IdleQueueCommand::kLockedReaction, static_cast<int16_t>(set),
                                       static_cast<int16_t>(number), part, nullptr, CmdBuffer_c::kNoDuplicates);
}

bool ShellSideEffects::IsFileParameter(const Part_c* part, int32_t number) const {
  if (part == nullptr) return false;
  // Every change of a system setting is written to the settings store.
  if (part == &settings_.system) return true;
  // Learning on and off and the table's modes read and write the settings
  // store, ask questions and run file commands.
  if (part == &settings_.controllerTable) return number == -1 || number == ECS2_c::kOnOff || number == ECS2_c::kMode;
  if (part == &settings_.tuning) {
    return number == -1 || number == NoteFreqTable_c::kTunFilePath || number == NoteFreqTable_c::kLoadCommand;
  }
  if (part == &settings_.instruments) {
    return number == SynGloIns_c::kPresetLoadPath || number == SynGloIns_c::kPresetSavePath;
  }
  if (part == &settings_.synth) {
    return number == SynGlo_c::kECSSavePath || number == SynGlo_c::kECSLoadPath || number == SynGlo_c::kMultiSave ||
           number == SynGlo_c::kMultiLoad;
  }
  // An arpeggiator's module-file menu loads, saves and asks the user. The
  // number first: every host write asks, and most are no file's.
  return number == StepSeq_c::kFileIO && dynamic_cast<const StepSeq_c*>(part) != nullptr;
}

const char* ShellSideEffects::GetInstrumentPresetPath(int32_t instrument) {
  if (instrument < 0 || instrument >= instruments_) return nullptr;
  const ValueLock values(InstrumentAt(instrument));
  settings_.instruments.GetText(instrument, SynGloIns_c::kPresetLoadPath, presetPath_, PresetBrowser::kPathSize);
  return presetPath_;
}

void ShellSideEffects::SelectEditInstrument(int32_t instrument) {
  const int32_t n = std::clamp(instrument, 0, std::max(instruments_ - 1, 0));
  if (n == edit_.load()) return;
  edit_.store(n);
  settings_.synth.SetInt(0, SynGlo_c::kEditIns, n);
  targets_.notices.EditInstrument(n);
  hooks_.SetHostProgram(settings_.instruments.GetInt(n, SynGloIns_c::kProgram));
  for (int32_t k = 0; k < instruments_; ++k) settings_.instruments.SetInt(k, SynGloIns_c::kEdited, k == n ? 1 : 0);
  // The editor, then the host's display, redraw.
  targets_.notices.FullRefresh();
  if (life_.ConstructionCount() == 0) hooks_.RequestDisplayUpdate();
}

bool ShellSideEffects::EditSwitchWaits() const {
  // A controller's change arrives outside any host call on its thread.
  return (!InHostCallOf(owner_) || OnAudioSideOf(owner_)) && life_.ConstructionCount() == 0;
}

void ShellSideEffects::FollowEditInstrument(int32_t mapIndex, const Part_c* owner) {
  // Editing a control of a fixed instrument makes that instrument the one
  // edited; the synth-wide and system settings belong to no instrument.
  const EPAS_c* entry = map_.GetEntry(mapIndex);
  if (entry == nullptr || owner == &settings_.synth || owner == &settings_.system) return;
  const int32_t instrument = entry->GetInstrument();
  if (instrument >= 0 && instrument != GetEditInstrument() && entry->FollowsEdit()) SelectEditInstrument(instrument);
}

void ShellSideEffects::InitInstrumentPrograms(int32_t first, int32_t end) {
  const int32_t from = std::max(first, 0);
  const int32_t to = std::min(end, instruments_);
  for (int32_t k = from; k < to; ++k) {
    settings_.instruments.SetInt(k, SynGloIns_c::kProgram, k);
    settings_.instruments.SetInt(k, SynGloIns_c::kEdited, k == 0 ? 1 : 0);
  }
}

bool ShellSideEffects::HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) {
  const int32_t c = a == -1 ? GetEditInstrument() : a;
  switch (code) {
    case kCommandKey:
      return HandleNavigationKey(b % 256);
    case kCommandPresetPathAsText:
      hooks_.SetParameterFromText(a, GetInstrumentPresetPath(GetEditInstrument()));
      return true;
    case kCommandNextProgram:
      hooks_.StepInstrumentProgram(c, true);
      return true;
    case kCommandPreviousProgram:
      hooks_.StepInstrumentProgram(c, false);
      return true;
    case kCommandFlipFrame:
      targets_.notices.FlipFrame(c);
      return true;
    case kCommandAudition:
      if (const auto* played = static_cast<const Note_c*>(p1))
        hooks_.AuditionNote(a, NoteC_c(played->key, played->velocity, 0));
      return true;
    case kCommandAssign:
      return true;
    case kCommandSpareOn:
    case kCommandSpareOff:
      targets_.notices.SpareHook2(code == kCommandSpareOn);
      return true;
    default:
      return false;
  }
}

bool ShellSideEffects::HandleNavigationKey(int32_t key) {
  // Through the owner's command entry, so a product's own command handling runs.
  if (key == kKeyLeft) {
    hooks_.HandleEditorCommand(kCommandPreviousProgram, 0, 0, nullptr);
    return true;
  }
  if (key == kKeyRight) {
    hooks_.HandleEditorCommand(kCommandNextProgram, 0, 0, nullptr);
    return true;
  }
  return false;
}

void ShellSideEffects::ParameterClicked(int32_t mapIndex) {
  const EPAS_c* entry = map_.GetEntry(mapIndex);
  if (entry == nullptr) return;
  const int32_t instrument = entry->GetInstrument() == -1 ? GetEditInstrument() : entry->GetInstrument();
  ControllerAssignments_i* table = targets_.controllers.Assignments();
  if (table == nullptr || !table->IsLearning()) return;
  if (map_.IsLearnExcluded(mapIndex)) return;
  table->SetLearnTarget(instrument, mapIndex);
}
