// ECS2_c: the table of MIDI controller assignments and controller learning.
//
// 128 slots bind a controller key on a MIDI channel to a map index of an
// instrument, each with a parameter range and a controller range. The table
// is the one parameter set of this part (7 global parameters, then 11 per
// slot), so it is stored like any set: as hex text in the settings store
// (through SysGloBase_c, under "<internal name>ECS2"), as a module file
// ("ECS") and as a bank block ("ECS1"). Used slots stay packed from slot 0.
//
// Threads: routing, feedback and learning from a controller run on the audio
// thread and only read and write plain values; the learn target comes from
// the editor's thread through atomics. The mode actions (settings store,
// questions, files) run where "On/Off" or "Mode" changed; the shell keeps
// such changes off the audio thread (Synth::IsFileParameter).
//
// Everything read from outside (settings store, module file, bank block) is
// checked afterwards: a slot whose map index, instrument or controller key
// cannot exist is dropped.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/CCAss.h"
#include "shell/ControllerAssignments.h"
#include "shell/SysGloBase.h"

// What the table asks of its owner.
class ECS2Owner_i {
 public:
  virtual ~ECS2Owner_i() = default;
  // Map indices and instruments that an assignment may target.
  virtual int32_t GetAssignableIndices() = 0;
  virtual int32_t GetAssignableInstruments() = 0;
  // Enters the product's factory bindings through AssignController (add set).
  virtual void SetDefaultControllerAssignments() = 0;
  // Loads (or saves) the table as the module file "ECS" of instrument 0.
  virtual void RunControllerFileCommand(bool load) = 0;
};

class ECS2_c : public SysGloBase_c, public ControllerAssignments_i {
 public:
  static constexpr int32_t kSlots = 128;
  static constexpr int32_t kGlobals = 7;
  static constexpr int32_t kPerSlot = 11;
  static constexpr int32_t kCount = kGlobals + kSlots * kPerSlot;
  // Highest controller key: a 14-bit NRPN number.
  static constexpr int32_t kMaxControllerKey = 16383;

  enum Global : int32_t { kVersion = 0, kOnOff = 1, kMode = 2 };
  enum SlotParameter : int32_t {
    kCCIdx = 0,
    kEditIdx = 1,
    kMinPar = 2,
    kMaxPar = 3,
    kInsIdx = 4,
    kMidiCh = 5,
    kCurve = 6,
    kSlotMode = 7,
    kMinCC = 8,
    kMaxCC = 9,
  };
  enum Mode : int32_t {
    kModeOff = 0,
    kModeLearn = 1,
    kModeClear = 2,
    kModeClearAll = 3,
    kModeLoad = 4,
    kModeSave = 5,
    kModeRestoreFactory = 6,
  };
  // Kinds of DecodeController.
  enum Kind : int32_t { kNrpnNumber = 0, kPlain = 1, kIncrement = 2, kDecrement = 3 };

  ECS2_c(ECS2Owner_i* owner, const char* internalName);
  ~ECS2_c() override;

  int32_t GetTypeId() override;
  void SetupGlobalParameters(ParaSet_c** shared) override;
  void ParameterChanged(int32_t set, int32_t index) override;

  // Slot used, kSlots when the table is full.
  int32_t AssignController(int32_t channel, int32_t key, int32_t instrument, int32_t mapIndex, bool add);
  void RemoveAssignment(int32_t instrument, int32_t mapIndex);
  void ClearAll();
  void RestoreFactory();
  // At resume: the owner's factory bindings, then the stored table over them.
  void Reload();
  bool ReadAssignment(int32_t slot, CCAss_c* record) const;
  void WriteAssignment(int32_t slot, const CCAss_c& record);
  bool LoadFromRegistry();
  bool SaveToRegistry() { return StoreInRegistry(); }
  // Drops slots that no owner could serve; used slots stay packed.
  void DropInvalidAssignments();
  // key and kind of a controller message; updates the NRPN accumulator.
  void DecodeController(int32_t controller, int32_t value, int32_t* key, int32_t* kind);
  float UpdateAcceleration(int32_t instrument, int32_t mapIndex, int32_t kind);
  int32_t UsedSlots() const;

  // --- ControllerAssignments_i ---
  bool IsLearning() override { return learn_.load(); }
  void SetLearnTarget(int32_t instrument, int32_t mapIndex) override;
  void LearnFromController(int32_t channel, int32_t controller, int32_t value) override;
  bool NextMatchingAssignment(int32_t channel, int32_t controller, int32_t value, int32_t* position,
                              Match* match) override;
  float ControllerToParameter(int32_t slot, int32_t value) override;
  int32_t ParameterToController(int32_t slot, float value) override;
  float ScaleToParameterRange(int32_t slot, float fraction) override;
  bool GetAssignmentInfo(int32_t slot, Binding* binding) override;
  bool FindFeedbackAssignment(int32_t instrument, int32_t mapIndex, int32_t n, Binding* binding) override;

  bool IsClearMode() const { return clearMode_.load(); }
  int32_t GetLearnInstrument() const { return learnInstrument_.load(); }
  int32_t GetLearnIndex() const { return learnIndex_.load(); }

 private:
  int32_t Slot(int32_t slot, int32_t number) const { return kGlobals + slot * kPerSlot + number; }
  int32_t Get(int32_t index) const;
  void Put(int32_t index, int32_t value);
  bool InUse(int32_t slot) const { return Get(Slot(slot, kSlotMode)) >= 1; }
  bool SlotTargets(int32_t slot, int32_t instrument, int32_t mapIndex) const;
  void RunMode(int32_t mode);
  // The used slots' targets in slot order, as the audio thread's feedback
  // search reads them.
  struct FeedbackTarget {
    int32_t instrument;
    int32_t mapIndex;
    int32_t slot;
  };
  struct FeedbackTargets {
    FeedbackTarget list[kSlots];
    int32_t count = 0;
    // The table and its write count when the list was made (null: never).
    const ParaSet_c* set = nullptr;
    uint32_t writes = 0;
  };
  // The list, made again only when the table's values have moved since.
  const FeedbackTargets& AudioFeedbackTargets();

  ECS2Owner_i* owner_;
  std::atomic<bool> learn_{false};
  std::atomic<bool> clearMode_{false};
  std::atomic<int32_t> learnInstrument_{-1};
  std::atomic<int32_t> learnIndex_{-1};
  // Acceleration memory and NRPN accumulator (audio thread).
  int32_t lastIndex_ = -1;
  int32_t lastInstrument_ = -1;
  uint32_t lastTimeMs_ = 0;
  int32_t accumulator_ = 0;
  bool nrpnSeen_ = false;
  // Every parameter write searches the table for feedback; walking the 128
  // slots' values takes some 190 cache lines per write, which automation
  // pays every block. Kept and read on the audio thread only (the idle
  // thread's search walks the table).
  FeedbackTargets feedbackTargets_;
};
