/*
 * Support code for the parameter-map tests: two test parts that define their parameters, a fake
 * controller-assignment table, a host callback that records what the synth sends to the host, and
 * a Synth subclass that wires these parts into its parameter map. MapHostCallback reaches the
 * fixture's MapHost through a global atomic pointer that MapFixture::SetUp sets and TearDown
 * clears. Opcodes it does not record, and every call made while no host is set, go to the shared
 * synth test callback. MakeMap builds, opens, rates and sizes a MapSynth. Block queues MIDI at
 * frame 0 and renders one block.
 */
#include "tests/shell/mapsynth_support.h"

#include <cstring>
#include <thread>

#include "shell/AudioGate.h"
#include "shell/EPAS.h"
#include "shell/InstrumentShell.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/ModuleTable.h"
#include "shell/NoteFreqTable.h"
#include "shell/ParameterMap.h"
#include "shell/ParameterValueCore.h"
#include "shell/SignalGraph.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/shell/tonesynth_support.h"

namespace map_test {
namespace {

// Loaded afresh on each callback, so a call that comes after TearDown falls through to the shared
// callback instead of touching a destroyed fixture.
std::atomic<MapHost*> gMapHost{nullptr};

constexpr char kModeEntries[] = "Saw Sqr Tri ";

}  // namespace

// Defines nothing when AdoptParameterSet returns false. Otherwise it defines every parameter on
// set 0 and then copies set 0 to all sets, so every set starts with the same definitions.
void ValuePart::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  ParaSet_c& s = *paraSet_;
  // Short accessor for parameter i of set 0, the only set defined by hand.
  auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
  p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p(kCutoffNumber).DefineNumeric("Cutoff", "Hz", 0.0f, 0, 100, 0, 50, 0);
  p(kResoNumber).DefineNumeric("Reso", "", 0.0f, 0, 100, 0, 0, 0);
  p(kResoCopyNumber).DefineNumeric("Reso Copy", "", 0.0f, 0, 100, 0, 0, 0);
  p(kLayerNumber).DefineNumeric("Layer", "", 0.0f, 0, 3, 0, 0, 0);
  p(kLockedNumber).DefineNumeric("Locked", "", 0.0f, 0, 10, 0, 3, 0);
  p(kGainNumber).DefineNumeric("Gain", "", 0.0f, 0, 100, 0, 0, 0);
  p(kModeNumber).DefineList("Mode", "", 0, 2, 4, 0, kModeEntries, nullptr);
  p(kNameNumber).DefineText("Name", false, false, nullptr);
  p(kLinkedNumber).DefineNumeric("Linked", "", 0.0f, 0, 127, 0, 0, 0);
  // Every number from 10 up to, but not including, kUnitShortNumber becomes an Amp parameter. The
  // map rows Link A, B and C at 11, 12 and 13 point into this range.
  for (int32_t n = 10; n < kUnitShortNumber; ++n) p(n).DefineNumeric("Amp", "", 0.0f, 0, 1000, 0, 0, 0);
  p(kUnitShortNumber).DefineNumeric("Short Unit", "s", 0.0f, 0, 10, 0, 0, 0);
  p(kUnitLimitNumber).DefineNumeric("Limit Unit", kUnit23, 0.0f, 0, 10, 0, 0, 0);
  p(kUnitLongNumber).DefineNumeric("Long Unit", kUnit30, 0.0f, 0, 10, 0, 0, 0);
  p(kEditorOnlyNumber).DefineNumeric("Editor Only", "", 0.0f, 0, 10, 0, 0, 0);
  s.CopyFirstSetToAll();
}

// The requested set count is ignored: this part always adopts one set of two parameters.
void SinglePart::SetupParameters(ParaSet_c** shared, int32_t /*sets*/) {
  if (!AdoptParameterSet(shared, 1, 2)) return;
  ParaSet_c& s = *paraSet_;
  s.GetParameter(0, 0)->DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  s.GetParameter(0, 1)->DefineNumeric("Single", "", 0.0f, 0, 100, 0, 0, 0);
  s.CopyFirstSetToAll();
}

// Scans the slots after *position and stores the index of the first hit back into it, so repeated
// calls walk every match in turn; start with -1 to scan from slot 0. Controllers 96 and 97 match
// the slot keyed by dataKey instead of their own number.
bool FakeAssignments::NextMatchingAssignment(int32_t channel, int32_t controller, int32_t /*value*/, int32_t* position,
                                             Match* match) {
  const bool step = controller == 96 || controller == 97;
  const int32_t key = step ? dataKey : controller;
  for (int32_t s = *position + 1; s < static_cast<int32_t>(slots.size()); ++s) {
    const Slot& slot = slots[static_cast<size_t>(s)];
    if (slot.key != key || slot.channel != channel) continue;
    *position = s;
    match->slot = s;
    match->instrument = slot.instrument;
    match->mapIndex = slot.mapIndex;
    match->inverted = slot.inverted;
    // 96 gives kind 2, 97 gives kind 3, and any other controller gives kind 1. Acceleration is
    // reported only for 96 and 97.
    match->kind = controller == 96 ? 2 : (controller == 97 ? 3 : 1);
    match->acceleration = step ? acceleration : 0.0f;
    return true;
  }
  return false;
}

bool FakeAssignments::GetAssignmentInfo(int32_t slot, Binding* binding) {
  // An out-of-range slot returns false and leaves *binding untouched.
  if (slot < 0 || slot >= static_cast<int32_t>(slots.size())) return false;
  const Slot& s = slots[static_cast<size_t>(slot)];
  *binding = Binding{slot, s.channel, s.key, s.instrument, s.mapIndex};
  return true;
}

// Finds the n-th slot, counting from zero, bound to this instrument and mapIndex. For example, n =
// 1 skips the first such slot and returns the second.
bool FakeAssignments::FindFeedbackAssignment(int32_t instrument, int32_t mapIndex, int32_t n, Binding* binding) {
  int32_t seen = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (s.instrument != instrument || s.mapIndex != mapIndex) continue;
    // Post-increment compares before counting, so the first match is tested against n = 0.
    if (seen++ == n) {
      *binding = Binding{static_cast<int32_t>(i), s.channel, s.key, s.instrument, s.mapIndex};
      return true;
    }
  }
  return false;
}

VstIntPtr MapHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  MapHost* host = gMapHost.load();
  if (host != nullptr) {
    switch (opcode) {
      case audioMasterProcessEvents: {
        const auto* list = static_cast<const VstEvents*>(ptr);
        // Each recorded list is guarded by host->lock, the same lock used for the other opcodes.
        std::lock_guard<std::mutex> hold(host->lock);
        // A null list records nothing but still reports success.
        for (VstInt32 i = 0; list != nullptr && i < list->numEvents; ++i) {
          // Every event in the list is read as a MIDI event; only its three data bytes and
          // deltaFrames are kept.
          const auto* midi = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
          host->events.push_back(
              SentEvent{{static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                         static_cast<uint8_t>(midi->midiData[2])},
                        midi->deltaFrames});
        }
        return 1;
      }
      case audioMasterAutomate: {
        std::lock_guard<std::mutex> hold(host->lock);
        host->automated.emplace_back(index, opt);
        return 1;
      }
      case audioMasterBeginEdit: {
        std::lock_guard<std::mutex> hold(host->lock);
        host->beginEdits.push_back(index);
        return 1;
      }
      case audioMasterEndEdit: {
        std::lock_guard<std::mutex> hold(host->lock);
        host->endEdits.push_back(index);
        return 1;
      }
      case audioMasterUpdateDisplay: {
        std::lock_guard<std::mutex> hold(host->lock);
        ++host->displayUpdates;
        return 1;
      }
      case audioMasterGetTime: {
        // onTime runs before the lock is taken, so it runs without holding host->lock.
        if (host->onTime) host->onTime();
        std::lock_guard<std::mutex> hold(host->lock);
        // The filter flags passed in value are recorded whether or not timing is given.
        host->timeFilters.push_back(static_cast<int32_t>(value));
        // Returns the address of the host's time info when giveTime is set; otherwise it returns
        // 0, which tells the synth the host gives no timing.
        return host->giveTime ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
      }
      default:
        break;
    }
  }
  // Reached for unrecorded opcodes and whenever no MapHost is set.
  return synth_test::HostCallback(effect, opcode, index, value, ptr, opt);
}

SynthConfig MapSynth::MakeConfig() {
  // Starts from the shared test config and widens it to this synth's parameter layout, with 4
  // voices and one stereo pair.
  SynthConfig c = synth_test::TestConfig();
  c.programSlots = kInstruments;
  c.parameterTotal = kTotal;
  c.hostParameters = kHostParameters;
  c.stride = kStride;
  c.instruments = kInstruments;
  c.voices = 4;
  c.stereoPairs = 1;
  return c;
}

MapSynth::MapSynth(audioMasterCallback host) : Synth(host, MakeConfig()) {
  // Instruments are created here but placed in slots and set up only in open().
  for (auto& instrument : instruments_) instrument = std::make_unique<Instrument_c>(2);
}

MapSynth::~MapSynth() {
  // The idle side is stopped before close().
  StopIdleSide();
  close();
}

void MapSynth::open() {
  // A second open() does nothing. If Synth::open() fails to open, nothing here is wired either.
  if (Parts().Life().IsOpened()) return;
  Synth::open();
  if (!Parts().Life().IsOpened()) return;
  // All slot, row and map setup happens between BeginConstruction and EndConstruction, and the
  // processing check runs after both.
  Parts().Life().BeginConstruction();
  for (int32_t i = 0; i < kInstruments; ++i) {
    Parts().Instruments().Set(i, instruments_[i].get());
    // Each instrument is placed in its slot before Setup, which uses the configured voice count.
    instruments_[i]->Setup(Parts().ForInstruments(), i, Parts().Config().voices, false);
  }
  // One module row holds the three value parts; a second row holds the single part.
  Parts().Graph().Table().RegisterModuleRow(&valueRow_, &values_[0], 0, 3, 0);
  Parts().Graph().Table().SetModuleRowEntry(valueRow_, 1, &values_[1]);
  Parts().Graph().Table().SetModuleRowEntry(valueRow_, 2, &values_[2]);
  Parts().Graph().Table().RegisterModuleRow(&singleRow_, &single_, 0, 1, 2);

  ParameterMap& map = Parts().GetParameterMap();
  // Every map entry shares this callback, which counts changes per map index in OnMapChange.
  const ParameterCallback callback = ParameterCallback::Of<&MapSynth::OnMapChange>(this);
  struct Row {
    int32_t m;
    const char* name;
    Part_c* owner;
    int32_t number;
    int32_t instrumentCode;
    int32_t group;
    bool disabled;
  };
  // Layer Amp is the only row in group 1, which SetGroupSelector below ties to Layer. Locked is
  // the only disabled row. Several rows share one part number, for example kGainNumber for the
  // gain, quiet, marker and long-name rows.
  const Row rows[] = {
      {kCutoff, "Cutoff", &values_[0], ValuePart::kCutoffNumber, -1, 0, false},
      {kReso, "Reso", &values_[0], ValuePart::kResoNumber, -1, 0, false},
      {kResoCopy, "Reso Copy", &values_[0], ValuePart::kResoCopyNumber, -1, 0, false},
      {kLayer, "Layer", &values_[0], ValuePart::kLayerNumber, -1, 0, false},
      {kLayerAmp, "Layer Amp", &values_[0], kLayerAmpBase, -1, 1, false},
      {kLocked, "Locked", &values_[0], ValuePart::kLockedNumber, -1, 0, true},
      {kIns0Gain, "Ins0 Gain", &values_[0], ValuePart::kGainNumber, 0, 0, false},
      {kIns1Gain, "Ins1 Gain", &values_[0], ValuePart::kGainNumber, 1, 0, false},
      {kIns1Quiet, "Ins1 Quiet", &values_[0], ValuePart::kGainNumber, 1001, 0, false},
      {kMode, "Mode", &values_[0], ValuePart::kModeNumber, -1, 0, false},
      {kName, "Name", &values_[0], ValuePart::kNameNumber, -1, 0, false},
      {kSolo, "Solo", &Parts().GetSynGloIns(), SynGloIns_c::kSolo, -1, 0, false},
      {kMute, "Mute", &Parts().GetSynGloIns(), SynGloIns_c::kMute, -1, 0, false},
      {kGloTune, "Glo Tune", &Parts().GetSynGlo(), SynGlo_c::kGloTune, 1000, 0, false},
      {kEditIns, "Edit Ins", &Parts().GetSynGlo(), SynGlo_c::kEditIns, 1000, 0, false},
      {kKeyboard, "keyboard", &Parts().GetSynGlo(), SynGlo_c::kKeyboard, 1000, 0, false},
      {kSingle, "Single", &single_, 1, 1000, 0, false},
      {kLinked, "Linked", &values_[0], ValuePart::kLinkedNumber, -1, 0, false},
      {kLinkA, "Link A", &values_[0], 11, -1, 0, false},
      {kLinkB, "Link B", &values_[0], 12, -1, 0, false},
      {kLinkC, "Link C", &values_[0], 13, -1, 0, false},
      {kUnitShort, "Short Unit", &values_[0], ValuePart::kUnitShortNumber, -1, 0, false},
      {kUnitLimit, "Limit Unit", &values_[0], ValuePart::kUnitLimitNumber, -1, 0, false},
      {kUnitLong, "Long Unit", &values_[0], ValuePart::kUnitLongNumber, -1, 0, false},
      {kCCMode, "MIDI CC Mode", &Parts().GetSynGlo(), SynGlo_c::kMidiCCMode, 1000, 0, false},
      {kTranspose, "Transpose", &Parts().GetSynGloIns(), SynGloIns_c::kNoteFade, -1, 0, false},
      {kSustainSwitch, "Receive SustainPed", &Parts().GetSynGloIns(), SynGloIns_c::kReceiveSustainPed, -1, 0, false},
      {kProgram, "Program", &Parts().GetSynGloIns(), SynGloIns_c::kProgram, -1, 0, false},
      {kBank, "Bank", &Parts().GetSynGloIns(), SynGloIns_c::kBank, -1, 0, false},
      {kMarker, "Marker", &values_[0], ValuePart::kGainNumber, -1, 0, false},
      {kLongName, kName40, &values_[0], ValuePart::kGainNumber, -1, 0, false},
      {kEditorOnly, "Editor Only", &values_[0], ValuePart::kEditorOnlyNumber, -1, 0, false},
      {kStepDisplay, "Steps", &values_[0], ValuePart::kNameNumber, -1, 0, false},
      {kPresetLoad, "Preset Load Path", &Parts().GetSynGloIns(), SynGloIns_c::kPresetLoadPath, -1, 0, false},
      {kPresetSave, "Preset Save Path", &Parts().GetSynGloIns(), SynGloIns_c::kPresetSavePath, -1, 0, false},
      {kOutputSelect, "Output Selection", &Parts().GetSynGloIns(), SynGloIns_c::kOutputSelection, -1, 0, false},
      {kSynthProgram, "Synth Program", &Parts().GetSynGlo(), SynGlo_c::kProgram, 1000, 0, false},
      {kTuningLoad, "Load Command", &Parts().GetNoteFreqTable(), NoteFreqTable_c::kLoadCommand, 1000, 0, false},
      {kPadVelocity, "Pad Velocity", &Parts().GetSysGlo(), SysGlo_c::kPadVelocity, 1000, 0, false},
      {kLearnExcluded, "Not Learned", &values_[0], ValuePart::kEditorOnlyNumber, -1, 0, false},
  };
  for (const Row& r : rows) {
    map.Set(r.m, r.name, true, r.instrumentCode, r.group, r.owner, r.number, r.disabled, -1, callback);
  }
  // Group 1 is selected by Layer, with kGroupStride between the groups' map indices.
  map.SetGroupSelector(1, kLayer, kGroupStride);
  // Reso Copy mirrors Reso.
  map.AddParameterMirror(kReso, kResoCopy, true);
  // Linked drives the three link parameters.
  map.LinkParameter(kLinked, kLinkA);
  map.LinkParameter(kLinked, kLinkB);
  map.LinkParameter(kLinked, kLinkC);
  map.SetMarkerIndex(kMarker);
  map.SetStepDisplayIndex(kStepDisplay);
  map.SetLearnExcluded(kLearnExcluded, kLearnExcluded);
  InitInstrumentPrograms(0, kInstruments);
  Parts().Life().EndConstruction();
  UpdateCanProcess();
}

void MapSynth::OnMapChange(int32_t mapIndex, Part_c* /*owner*/, int32_t /*number*/) {
  // Map indices outside 0..kTotal-1 are ignored, so callbacks never goes out of bounds.
  if (mapIndex >= 0 && mapIndex < kTotal) callbacks[mapIndex].fetch_add(1);
}

void MapSynth::OnParameterChanged(int32_t set, Part_c* part, int32_t number) {
  // When logChanges is set, records (set, number) for changes to the first value part only.
  if (logChanges && part == &values_[0]) changes.emplace_back(set, number);
  if (countOverlaps.load() && part == &values_[0] && set == 0) {
    // If another change of set 0 is already inside this block, the overlap is counted. The yield
    // widens the window in which a concurrent change could enter.
    if (insideChange.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::yield();
    insideChange.fetch_sub(1);
  }
  // nestedTarget is cleared before the nested SetParameterValue, so the nested change does not
  // start another nested change.
  if (part == &values_[0] && number == ValuePart::kCutoffNumber && nestedTarget >= 0) {
    const int32_t target = nestedTarget;
    nestedTarget = -1;
    Parts().ValueCore().SetParameterValue(target, 0.5f);
    // The outer change still holds the parameter lock of its instrument.
    Lock_c* lock = ParameterLockOf(0, set);
    // The lock is re-entrant, so this thread would always get it. A separate thread's TryEnter is
    // needed to see whether the outer change still holds it: nestedLockHeld becomes 1 when it is
    // held and 0 when it is free.
    std::thread other([&] {
      const bool free = lock->TryEnter();
      if (free) lock->Leave();
      nestedLockHeld.store(free ? 0 : 1);
    });
    other.join();
  }
  // Every change reaches the base handler, whether or not it was recorded.
  Synth::OnParameterChanged(set, part, number);
}

void MapFixture::SetUp() {
  synth_test::SynthFixture::SetUp();
  gMapHost.store(&mapHost_);
  // The previous sink is kept, and TearDown restores it before clearing the host.
  previousSink_ = platform::SetMessageSink(&sink_);
}

void MapFixture::TearDown() {
  platform::SetMessageSink(previousSink_);
  gMapHost.store(nullptr);
  synth_test::SynthFixture::TearDown();
}

std::unique_ptr<MapSynth> MapFixture::MakeMap(bool resume) {
  auto synth = std::make_unique<MapSynth>(&MapHostCallback);
  // A 1 ms poll keeps waits on the audio gate short in tests.
  synth->Parts().Gate().SetPollMs(1);
  synth->open();
  synth->setSampleRate(44100.0f);
  synth->setBlockSize(256);
  // When resume is false, the synth is left open but suspended.
  if (resume) synth->resume();
  return synth;
}

void MapFixture::Block(MapSynth& synth, int32_t frames, const std::vector<std::array<uint8_t, 3>>& midi) {
  if (!midi.empty()) {
    tone_test::EventList list;
    // All events are placed at frame 0 of the block.
    for (const auto& m : midi) list.Add(0, m[0], m[1], m[2]);
    synth.processEvents(list.Get());
  }
  // Two output channels of frames samples; no inputs are passed.
  synth_test::Outputs out(2, frames);
  synth.processReplacing(nullptr, out.Pointers(), frames);
}

}  // namespace map_test
