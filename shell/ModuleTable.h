#pragma once
// The shell's module table. A row groups the copies of one module (the same
// envelope in every voice, or a single effect): binding a row gives all its
// modules the shell link, one shared parameter set and the sample rate, so a
// value set on one copy is the value of all. The row's chunk id and index key
// name its block in the state chunk. The table also keeps the list of shared
// buses that rows read from, which the instrument restarts before each piece
// or voice (it is handed the table as InstrumentBuses_i).
//
// The Synth owns one ModuleTable_c; its SignalGraph forwards RegisterModuleRow,
// SetModuleRowEntry, BindModuleRow and ConnectRowInput to it, the Synth its
// SetTempo; what binding needs of the shell comes through ModuleTableHost_i
// (the Synth's ModuleSide). Rows are registered and connected only while the
// signal graph is built (before audio runs); the table takes no lock.

#include <atomic>
#include <cstdint>
#include <memory>

#include "shell/InBuffer2.h"
#include "shell/InstrumentShell.h"

class ParaSet_c;
class Part_c;
class ShellLink_c;
class TuningLink_c;

// How a row stores its shared parameter set. The values are the ones the
// product's rows are registered with.
enum StorageKind : int32_t {
  kStorePerProgram = 0,        // a set per stored program slot (an instrument's)
  kStorePerEffectProgram = 1,  // a set per effect-program slot (an effect part's)
  kStoreSingle = 2,            // one set, with its own lock-free storage
};

// What binding a row asks of the shell.
class ModuleTableHost_i {
 public:
  virtual ~ModuleTableHost_i() = default;
  // The link every bound module gets (the shell's SignalGraph).
  virtual ShellLink_c* GetRowShellLink() = 0;
  // The shell's tuning table; may be null.
  virtual TuningLink_c* GetRowTuning() = 0;
  // Stored program slots (kStorePerProgram) and effect-program slots
  // (kStorePerEffectProgram).
  virtual int32_t GetProgramSlots() = 0;
  virtual int32_t GetEffectProgramSlots() = 0;
  // True, with the rate, once the sample rate is valid.
  virtual bool GetValidSampleRate(float* rate) = 0;
};

struct ModuleRow {
  // "    ": the chunk id of an unused row.
  static constexpr int32_t kNoChunkId = 0x20202020;

  // count + 1 entries; the last is never used. Null in an unused row.
  std::unique_ptr<Part_c*[]> modules;
  int32_t chunkId = kNoChunkId;
  int32_t indexKey = -1;
  int32_t count = 0;
  // A StorageKind; any other value: no parameter set.
  int32_t storageKind = kStorePerProgram;
  // Made by the first module bound, adopted by the rest; owned by that module.
  ParaSet_c* sharedSet = nullptr;
  // Bound once (a module entered later is bound on entry).
  bool bound = false;
  // Bytes between one column's module and the next when every column holds
  // one at that same distance (the voices' copies of a module); 0 otherwise.
  intptr_t spacing = 0;
};

class ModuleTable_c final : public InstrumentBuses_i {
 public:
  static constexpr int32_t kMaxRows = 1024;
  static constexpr int32_t kMaxSharedBuses = 128;

  explicit ModuleTable_c(ModuleTableHost_i* host = nullptr);
  ~ModuleTable_c();
  ModuleTable_c(const ModuleTable_c&) = delete;
  ModuleTable_c& operator=(const ModuleTable_c&) = delete;

  void SetHost(ModuleTableHost_i* host) { host_ = host; }

  // Writes the new row number to *row only on success. A row of one module is
  // bound at once, a wider one when its last column is set.
  void RegisterModuleRow(int32_t* row, Part_c* first, int32_t indexKey, int32_t count, int32_t storageKind);
  // count modules stride bytes apart starting at first; bound at once.
  void RegisterModuleArray(int32_t* row, Part_c* first, int32_t stride, int32_t indexKey, int32_t count,
                           int32_t storageKind);
  // False for an unregistered row, a column outside the row or a null module.
  bool SetModuleRowEntry(int32_t row, int32_t column, Part_c* module);
  void BindModuleRow(int32_t row);
  void ConnectRowInput(int32_t row, InBuffer2_c* bus, bool secondInput);
  // column -1: every column; row -1: only list the bus.
  void ConnectRowColumns(int32_t row, int32_t column, InBuffer2_c* bus, bool secondInput);
  // Part_c::SetTempo on every set module of every row (audio thread).
  void SetTempo(float bpm);
  // Frees every modules array; the rows return to unused and the count to 0.
  void Clear();

  // Per piece / per voice restart of the listed buses that ask for it (audio thread).
  void BeginPieceBuses(int32_t frames) override;
  void BeginVoiceBuses(int32_t frames) override {
    // Between a piece's voices only the voices' writes touch a voice bus,
    // and a write leaves the write state: once the piece's first voice
    // restarted every bus, the next voice's restart of an unwritten one
    // would change nothing. A set-up call, an offset move or a new length
    // can come only between pieces, so the first voice of each restarts
    // them all. A voice writes a few of the buses; the list is padded (see
    // voiceBuses_), so the test goes eight buses at a time (the product
    // lists eight: a list of one run takes it without the loop).
    if (frames == voiceRunFrames_) return RestartVoiceRun(frames);
    if (frames != voiceFastFrames_) return RestartVoiceBusesFully(frames);
    int32_t i = 0;
    do {
      RestartIfWritten(voiceBuses_[i], frames);
      RestartIfWritten(voiceBuses_[i + 1], frames);
      RestartIfWritten(voiceBuses_[i + 2], frames);
      RestartIfWritten(voiceBuses_[i + 3], frames);
      RestartIfWritten(voiceBuses_[i + 4], frames);
      RestartIfWritten(voiceBuses_[i + 5], frames);
      RestartIfWritten(voiceBuses_[i + 6], frames);
      RestartIfWritten(voiceBuses_[i + 7], frames);
      i += kVoiceBusRun;
    } while (i < voiceBusCount_);
  }

  int32_t GetRowCount() const { return rowCount_; }
  // Moves on with every change of which module a row holds where (a row
  // entered or set, the table cleared): an index made of the rows holds
  // while this is what it was made at.
  uint32_t GetRevision() const { return revision_; }
  // Null for an unregistered row.
  const ModuleRow* GetRow(int32_t row) const;
  int32_t GetColumnCount(int32_t row) const;
  // Null for an unregistered row, a column outside it or an unset column.
  Part_c* GetModule(int32_t row, int32_t column) const;
  bool RowHasModule(int32_t row, const Part_c* part) const;
  // The row whose shared parameter set is set, or -1.
  int32_t FindRowOfSet(const ParaSet_c* set) const;
  // The row whose first column holds module, or -1.
  int32_t FindRowOfFirst(const Part_c* module) const;
  // Storage kind of the row owning set, or -1.
  int32_t GetStorageKind(const ParaSet_c* set) const;

  int32_t GetSharedBusCount() const { return sharedBusCount_; }
  InBuffer2_c* GetSharedBus(int32_t i) const;

 private:
  bool IsRegistered(int32_t row) const;
  void ResetRow(ModuleRow& r);
  // Finds the row's spacing after its entries change.
  static void FindSpacing(ModuleRow& r);
  // Once per piece (and for pieces too short for the in-line refill): kept
  // out of line, so the per-voice restart that every voice runs stays a few
  // cache lines of code.
  // Measured by bench_product Sustain/*.
  __attribute__((noinline)) void RestartVoiceBusesFully(int32_t frames);
  static void RestartIfWritten(InBuffer2_c* bus, int32_t frames) {
    if (bus->IsWritten()) bus->RestartWritten(frames);
  }
  // The in-line restart of a list of one run whose buses are the eight of
  // one array (the product's voice buses): no loop, each bus at a fixed
  // place from the array's first, without a pointer of its own to load.
  void RestartVoiceRun(int32_t frames) const {
    InBuffer2_c* const bus = voiceBusArray_;
    RestartIfWritten(bus, frames);
    RestartIfWritten(bus + 1, frames);
    RestartIfWritten(bus + 2, frames);
    RestartIfWritten(bus + 3, frames);
    RestartIfWritten(bus + 4, frames);
    RestartIfWritten(bus + 5, frames);
    RestartIfWritten(bus + 6, frames);
    RestartIfWritten(bus + 7, frames);
  }
  // The first of an array whose kVoiceBusRun buses, in any order, are the
  // listed voice buses; null for any other list.
  InBuffer2_c* FindVoiceBusArray() const;
  void BindModule(ModuleRow& r, Part_c* module);
  int32_t Enter(Part_c* first, int32_t indexKey, int32_t count, int32_t storageKind,
                std::unique_ptr<Part_c*[]> modules);

  // Renews the row's entries in rowSets_ and rowFirsts_.
  void IndexRow(int32_t row);
  // The lowest row whose entry is key (null: none), -1 without one; hint
  // the row found last (see setHint_).
  template <class T>
  int32_t FindRowOf(const T* const (&entries)[kMaxRows], const T* key, std::atomic<int32_t>& hint) const;

  ModuleTableHost_i* host_;
  ModuleRow rows_[kMaxRows];
  int32_t rowCount_ = 0;
  uint32_t revision_ = 0;
  // Each registered row's shared set and first module (null for an unused
  // row), side by side: every parameter write looks its row up by them
  // (FindRowOfSet, FindRowOfFirst), and a search through rows_ touches a
  // line per row or more, and the first module through the row's array.
  const ParaSet_c* rowSets_[kMaxRows] = {};
  const Part_c* rowFirsts_[kMaxRows] = {};
  // The rows FindRowOfSet and FindRowOfFirst found last, tried before
  // their searches: a host that automates a parameter writes the same
  // module's value block after block, and a search reads a row's entry at
  // a time. Any thread's search may replace them; a row is taken only where
  // it holds the set or module, and it is the lowest such row, as the
  // search finds it, because the entries change only while the table is
  // built (IndexRow starts them again). Measured by bench_product
  // Automation/*/voice_below.
  mutable std::atomic<int32_t> setHint_{0};
  mutable std::atomic<int32_t> firstHint_{0};
  InBuffer2_c* sharedBuses_[kMaxSharedBuses] = {};
  int32_t sharedBusCount_ = 0;
  // The listed buses that restart per piece and per voice, sorted out as
  // they are listed (a bus is created, and its flags set, before it is
  // connected), so a restart visits no other bus.
  InBuffer2_c* pieceBuses_[kMaxSharedBuses] = {};
  int32_t pieceBusCount_ = 0;
  // Padded to a multiple of kVoiceBusRun with the last bus listed: a bus
  // restarted twice is left as restarted once.
  static constexpr int32_t kVoiceBusRun = 8;
  InBuffer2_c* voiceBuses_[kMaxSharedBuses] = {};
  int32_t voiceBusCount_ = 0;
  // The piece's first voice restarts every voice bus (BeginVoiceBuses), the
  // others only the written ones: set by each piece's restart, and the
  // length the voice buses last restarted to.
  bool voiceRestartDue_ = true;
  int32_t voiceFrames_ = -1;
  // The length of the piece whose later voices take the in-line restart
  // (one of 8 frames or more that every voice bus began, its first voice's
  // restart done, at least one bus listed); -1 while the next voice needs
  // the full one.
  int32_t voiceFastFrames_ = -1;
  // As voiceFastFrames_, for a list of one array (RestartVoiceRun): the two
  // are never both set.
  int32_t voiceRunFrames_ = -1;
  // FindVoiceBusArray's, taken as each bus is listed.
  InBuffer2_c* voiceBusArray_ = nullptr;
};

// A bounds-checked int32 array (the product's map from module id to row).
class IntTable {
 public:
  IntTable() = default;
  ~IntTable() { Free(); }
  IntTable(const IntTable&) = delete;
  IntTable& operator=(const IntTable&) = delete;

  // count usable entries, each -1. On a failed allocation (or count < 0) the
  // table holds no values.
  void Init(int32_t count);
  void Free();
  // Address of value i, null when there are no values or i is outside 0..count - 1.
  int32_t* Slot(int32_t i);
  // Value i, 0 when there are no values or i is outside 0..count - 1.
  int32_t Get(int32_t i) const;
  int32_t GetCount() const { return count_; }

 private:
  int32_t count_ = 0;
  int32_t* values_ = nullptr;
};
