// A small product on the shell with a parameter map of its own, for the
// tests of the map, the host and editor parameter calls, the value core, the
// side effects and the controller paths. Its map holds one entry of every
// kind: edit-instrument and fixed-instrument entries (following the edit
// instrument or not), a group selector with a grouped entry, a mirror pair
// registered both ways, a link list, a disabled entry, a single-set module,
// the shell's own settings, and editor-only indices past the host's.
//
// Two plain instruments take MIDI (instrument 0 feeds the controller path);
// there are no voices. A scripted host records what the plug-in sends it
// (MIDI events, automation, edit gestures) and answers time information.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/MessageSink.h"
#include "shell/ControllerAssignments.h"
#include "shell/EditorLink.h"
#include "shell/Instrument.h"
#include "shell/SynGloIns.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"
#include "tests/shell/synth_support.h"

namespace map_test {

// Map indices of the test product.
enum MapIndex : int32_t {
  kCutoff = 0,  // edit instrument, value part 1 (0..100 "Hz")
  kReso = 1,    // mirrored both ways with kResoCopy
  kResoCopy = 2,
  kLayer = 3,      // selector of group 1
  kLayerAmp = 4,   // group 1: number 10 + 5 x layer
  kLocked = 5,     // disabled
  kIns0Gain = 6,   // fixed instrument 0, follows edit
  kIns1Gain = 7,   // fixed instrument 1, follows edit
  kIns1Quiet = 8,  // fixed instrument 1, code 1001: does not follow edit
  kMode = 9,       // list "Saw Sqr Tri "
  kName = 10,      // text
  kSolo = 11,      // per-instrument "Solo"
  kMute = 12,      // per-instrument "Mute"
  kGloTune = 13,   // synth-wide "Glo Tune"
  kEditIns = 14,   // synth-wide "Edit Ins"
  kKeyboard = 15,  // synth-wide "keyboard"
  kSingle = 16,    // single-set module (no lock)
  kLinked = 17,    // link list: 18, 19, 20
  kLinkA = 18,
  kLinkB = 19,
  kLinkC = 20,
  kUnitShort = 21,  // unit "s"
  kUnitLimit = 22,  // a unit of exactly 23 characters
  kUnitLong = 23,   // a unit of 30 characters
  kCCMode = 24,     // synth-wide "MIDI CC Mode"
  kTranspose = 25,  // per-instrument "Note Fade"
  kSustainSwitch = 26,
  kProgram = 27,   // per-instrument "Program"
  kBank = 28,      // per-instrument "Bank"
  kUnmapped = 29,  // never filled
  kMarker = 30,
  kLongName = 31,  // a 40-character host name
  // Editor-only indices (host parameters are 0 .. 31).
  kEditorOnly = 32,
  kStepDisplay = 33,
  kPresetLoad = 34,
  kPresetSave = 35,
  kOutputSelect = 36,
  kSynthProgram = 37,
  kTuningLoad = 38,   // the tuning part's "Load Command "
  kPadVelocity = 39,  // system setting
  kLearnExcluded = 40,
  kTotal = 48,
  kHostParameters = 32,
};

constexpr int32_t kStride = 64;
constexpr int32_t kInstruments = 2;
constexpr int32_t kGroupStride = 5;
// The parameter number of the grouped entry at layer 0.
constexpr int32_t kLayerAmpBase = 10;
constexpr const char* kUnit23 = "abcdefghijklmnopqrstuvw";
constexpr const char* kUnit30 = "abcdefghijklmnopqrstuvwxyz0123";
constexpr const char* kName40 = "A Parameter Name Of Forty Characters ...";

// A module with one value of every kind the tests need; three copies share
// one set in a module row. Counts its recalculations.
class ValuePart : public Part_c {
 public:
  enum : int32_t {
    kVersion = 0,
    kCutoffNumber = 1,
    kResoNumber = 2,
    kResoCopyNumber = 3,
    kLayerNumber = 4,
    kLockedNumber = 5,
    kGainNumber = 6,
    kModeNumber = 7,
    kNameNumber = 8,
    kLinkedNumber = 9,
    // 10 .. 29: the grouped values.
    kUnitShortNumber = 30,
    kUnitLimitNumber = 31,
    kUnitLongNumber = 32,
    kEditorOnlyNumber = 33,
    kCount = 34,
  };

  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TVAL"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void Recalculate(int32_t /*reason*/, int32_t /*set*/, int32_t index) override {
    recalculations.fetch_add(1);
    lastRecalculated.store(index);
  }
  std::atomic<int32_t> recalculations{0};
  std::atomic<int32_t> lastRecalculated{-2};
};

// One set only: a module row of storage kind 2, changed without any lock.
class SinglePart : public Part_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TSNG"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
};

// Records what the engine tells the editor. Single-threaded use.
class RecordingEditor : public EditorLink_i {
 public:
  void ParameterChanged(int32_t mapIndex, bool /*flag*/) override { changed.push_back(mapIndex); }
  void RequestFullRefresh() override { ++refreshes; }
  void EditInstrumentChanged(int32_t instrument) override { editChanges.push_back(instrument); }
  void FlipFrame(int32_t instrument) override { flips.push_back(instrument); }
  void SpareHook2(bool flag) override { spare.push_back(flag); }
  void ApplyTextColour(int32_t) override {}
  void ShowNoteEvent(bool, const NoteC_c&) override {}
  void ClearNoteDisplays() override {}

  std::vector<int32_t> changed;
  std::vector<int32_t> editChanges;
  std::vector<int32_t> flips;
  std::vector<bool> spare;
  int32_t refreshes = 0;
};

// A controller table: each slot binds (channel, key) to (instrument, map
// index). Controller values map linearly onto the whole parameter range.
// Controllers 96 and 97 step the slots whose key is `dataKey`, with the
// acceleration the test sets.
class FakeAssignments : public ControllerAssignments_i {
 public:
  struct Slot {
    int32_t channel = 0;
    int32_t key = 0;
    int32_t instrument = 0;
    int32_t mapIndex = -1;
    bool inverted = false;
  };

  bool IsLearning() override { return learning; }
  void SetLearnTarget(int32_t instrument, int32_t mapIndex) override { learnTargets.push_back({instrument, mapIndex}); }
  void LearnFromController(int32_t /*channel*/, int32_t /*controller*/, int32_t /*value*/) override {
    ++learnedMessages;
  }
  bool NextMatchingAssignment(int32_t channel, int32_t controller, int32_t value, int32_t* position,
                              Match* match) override;
  float ControllerToParameter(int32_t /*slot*/, int32_t value) override { return static_cast<float>(value) / 127.0f; }
  int32_t ParameterToController(int32_t /*slot*/, float value) override {
    return static_cast<int32_t>(value * 127.0f + 0.5f);
  }
  float ScaleToParameterRange(int32_t /*slot*/, float fraction) override { return fraction; }
  bool GetAssignmentInfo(int32_t slot, Binding* binding) override;
  bool FindFeedbackAssignment(int32_t instrument, int32_t mapIndex, int32_t n, Binding* binding) override;

  std::vector<Slot> slots;
  int32_t dataKey = -1;
  float acceleration = 0.0f;
  bool learning = false;
  std::vector<std::pair<int32_t, int32_t>> learnTargets;
  int32_t learnedMessages = 0;
};

// What the plug-in sent the host.
struct SentEvent {
  uint8_t midi[3];
  int32_t deltaFrames;
};

struct MapHost {
  std::mutex lock;
  std::vector<SentEvent> events;
  std::vector<std::pair<int32_t, float>> automated;
  std::vector<int32_t> beginEdits;
  std::vector<int32_t> endEdits;
  int32_t displayUpdates = 0;
  // Answer to getTimeInfo; null gives none.
  VstTimeInfo time{};
  bool giveTime = false;
  // Runs when the plug-in asks for the time (early in every block), set
  // before the plug-in runs.
  std::function<void()> onTime;
  std::vector<int32_t> timeFilters;

  std::vector<SentEvent> TakeEvents() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<SentEvent> out;
    out.swap(events);
    return out;
  }
};

VstIntPtr MapHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

class MapSynth : public Synth {
 public:
  static SynthConfig MakeConfig();
  explicit MapSynth(audioMasterCallback host);
  ~MapSynth() override;

  void open() override;

  // Observed product hooks.
  void OnParameterChanged(int32_t set, Part_c* part, int32_t number) override;
  void SavePresetFile(int32_t /*instrument*/, const char* path) override { saved.emplace_back(path); }
  int32_t LoadPresetFile(int32_t /*instrument*/, const char* path) override {
    loaded.emplace_back(path);
    return loadResult;
  }
  void StepInstrumentProgram(int32_t instrument, bool up) override {
    steps.push_back(up ? instrument : -1 - instrument);
  }
  void AuditionNote(int32_t /*instrument*/, const NoteC_c& note) override { auditions.push_back(note.key); }
  void HandleProgramRecord(const HoldData_c& record) override { programRecords.push_back(record); }
  bool IsParameterInverted(int32_t mapIndex) override { return mapIndex == invertedIndex; }
  void OnTransportStart() override { transportStarts.fetch_add(1); }
  void OnTransportStop() override { transportStops.fetch_add(1); }
  void SetTempo(double bpm) override {
    tempos.push_back(bpm);
    Synth::SetTempo(bpm);
  }

  void OnMapChange(int32_t mapIndex, Part_c* owner, int32_t number);

  using Synth::ParameterLockOf;
  ValuePart& Values(int32_t copy = 0) { return values_[copy]; }
  SinglePart& Single() { return single_; }
  Instrument_c& InstrumentAt(int32_t i) { return *instruments_[i]; }
  // The instrument's "Global Display" text, where readouts write.
  std::string GlobalDisplay(int32_t instrument) {
    std::string text;
    Parts().GetSynGloIns().GetTextString(instrument, SynGloIns_c::kGlobalDisplay, text);
    return text;
  }

  // Per map index: how often its change callback ran.
  std::atomic<int32_t> callbacks[kTotal] = {};
  // OnParameterChanged calls as (set, number) of the value part, while logging.
  bool logChanges = false;
  std::vector<std::pair<int32_t, int32_t>> changes;
  std::vector<std::string> saved;
  std::vector<std::string> loaded;
  int32_t loadResult = 1;
  std::vector<int32_t> steps;
  std::vector<int32_t> auditions;
  std::vector<HoldData_c> programRecords;
  int32_t invertedIndex = -1;
  // While set: counts changes of instrument 0's values that ran while
  // another one was inside its side effects.
  std::atomic<bool> countOverlaps{false};
  std::atomic<int32_t> insideChange{0};
  std::atomic<int32_t> overlaps{0};
  std::atomic<int32_t> transportStarts{0};
  std::atomic<int32_t> transportStops{0};
  std::vector<double> tempos;
  // Set by a test to change one parameter from inside another's hook.
  int32_t nestedTarget = -1;
  std::atomic<int32_t> nestedLockHeld{-1};

 private:
  ValuePart values_[3];
  SinglePart single_;
  std::unique_ptr<Instrument_c> instruments_[kInstruments];
  int32_t valueRow_ = -1;
  int32_t singleRow_ = -1;
};

// Message boxes as "caption|text", answered OK and "no".
class RecordingSink : public platform::MessageSink {
 public:
  int ErrorBox(const char* caption, const char* text) override {
    std::lock_guard<std::mutex> hold(lock);
    boxes.push_back(std::string(caption != nullptr ? caption : "") + "|" + (text != nullptr ? text : ""));
    return 1;
  }
  bool AskYesNo(const char*, const char*) override { return false; }
  std::mutex lock;
  std::vector<std::string> boxes;
};

// Points the settings store at a temporary folder, installs the recording
// host and message sink, and makes a product that is open, at 44.1 kHz and
// resumed.
class MapFixture : public synth_test::SynthFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<MapSynth> MakeMap(bool resume = true);
  // One block of frames (processReplacing), with events delivered first.
  void Block(MapSynth& synth, int32_t frames, const std::vector<std::array<uint8_t, 3>>& midi = {});

  MapHost mapHost_;
  RecordingSink sink_;
  platform::MessageSink* previousSink_ = nullptr;
};

}  // namespace map_test
