/*
 * Holds a fixed number of module rows, each owning an array of module pointers given either as one
 * object filled column by column or as an evenly strided array. Binding attaches the host's link
 * and tuning, builds the row's shared parameter set by storage kind, and passes on the sample
 * rate. revision_ rises on each entry, column change and clear. Flat lookup arrays with relaxed
 * hints find the row of a set or of a first module. Listed shared buses are sorted into those
 * restarted per piece and per voice. IntTable is a small int array preset to -1.
 */
#include "shell/ModuleTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "shell/InBuffer2.h"

ModuleTable_c::ModuleTable_c(ModuleTableHost_i* host) : host_(host) {}

ModuleTable_c::~ModuleTable_c() = default;

// Cleared rows keep their slot but have no module array, so they count as unregistered.
bool ModuleTable_c::IsRegistered(int32_t row) const {
  return row >= 0 && row < rowCount_ && rows_[row].modules != nullptr;
}

void ModuleTable_c::ResetRow(ModuleRow& r) {
  r.modules.reset();
  r.chunkId = ModuleRow::kNoChunkId;
  r.indexKey = -1;
  r.count = 0;
  r.storageKind = kStorePerProgram;
  r.sharedSet = nullptr;
  r.bound = false;
  r.spacing = 0;
}

// Mirrors each row's shared set and first module into flat arrays for FindRowOf. A row without
// modules gets null in both.
void ModuleTable_c::IndexRow(int32_t row) {
  const ModuleRow& r = rows_[row];
  rowSets_[row] = r.modules ? r.sharedSet : nullptr;
  rowFirsts_[row] = r.modules ? r.modules[0] : nullptr;
  // A hint found before may no longer be the lowest row of its set or
  // module.
  setHint_.store(0, std::memory_order_relaxed);
  firstHint_.store(0, std::memory_order_relaxed);
}

// Modules at 1000, 1040 and 1080 give spacing 40. A null column, a step of zero or less, or any
// module off that line leaves 0, and RowHasModule then searches.
void ModuleTable_c::FindSpacing(ModuleRow& r) {
  r.spacing = 0;
  if (r.count < 2 || !r.modules[0] || !r.modules[1]) return;
  const auto first = reinterpret_cast<intptr_t>(r.modules[0]);
  const intptr_t step = reinterpret_cast<intptr_t>(r.modules[1]) - first;
  if (step <= 0) return;
  for (int32_t c = 2; c < r.count; ++c) {
    if (reinterpret_cast<intptr_t>(r.modules[c]) != first + step * c) return;
  }
  r.spacing = step;
}

int32_t ModuleTable_c::Enter(Part_c* first, int32_t indexKey, int32_t count, int32_t storageKind,
                             std::unique_ptr<Part_c*[]> modules) {
  // Callers check rowCount_ against kMaxRows first. The new row takes the next free slot and its
  // index is returned.
  ModuleRow& r = rows_[rowCount_];
  ResetRow(r);
  r.modules = std::move(modules);
  r.chunkId = first->GetTypeId();
  r.indexKey = indexKey;
  r.count = count;
  r.storageKind = storageKind;
  IndexRow(rowCount_);
  ++revision_;
  return rowCount_++;
}

void ModuleTable_c::RegisterModuleRow(int32_t* row, Part_c* first, int32_t indexKey, int32_t count,
                                      int32_t storageKind) {
  if (!first || count <= 0 || rowCount_ >= kMaxRows) return;
  // Allocates count plus one null entries. A row registered this way holds only its first module
  // until SetModuleRowEntry fills the rest, and a row of one is bound at once.
  std::unique_ptr<Part_c*[]> modules(new (std::nothrow) Part_c*[static_cast<size_t>(count) + 1]());
  if (!modules) return;
  modules[0] = first;
  const int32_t n = Enter(first, indexKey, count, storageKind, std::move(modules));
  if (row) *row = n;
  if (count == 1) BindModuleRow(n);
}

void ModuleTable_c::RegisterModuleArray(int32_t* row, Part_c* first, int32_t stride, int32_t indexKey, int32_t count,
                                        int32_t storageKind) {
  if (!first || count <= 0 || stride <= 0 || rowCount_ >= kMaxRows) return;
  std::unique_ptr<Part_c*[]> modules(new (std::nothrow) Part_c*[static_cast<size_t>(count) + 1]());
  if (!modules) return;
  // The caller hands an array of module objects of that stride.
  char* base = reinterpret_cast<char*>(first);
  // Stride 200 and count 3 give base, base+200 and base+400, which FindSpacing then finds evenly
  // spaced.
  for (int32_t i = 0; i < count; ++i) modules[i] = reinterpret_cast<Part_c*>(base + static_cast<ptrdiff_t>(i) * stride);
  const int32_t n = Enter(first, indexKey, count, storageKind, std::move(modules));
  FindSpacing(rows_[n]);
  if (row) *row = n;
  BindModuleRow(n);
}

bool ModuleTable_c::SetModuleRowEntry(int32_t row, int32_t column, Part_c* module) {
  if (!IsRegistered(row) || !module) return false;
  ModuleRow& r = rows_[row];
  if (column < 0 || column >= r.count) return false;
  r.modules[column] = module;
  IndexRow(row);
  ++revision_;
  FindSpacing(r);
  // Setting the last column binds every non-null column of the row. Any other column set after the
  // row is bound is bound on its own.
  if (column == r.count - 1)
    BindModuleRow(row);
  else if (r.bound)
    BindModule(r, module);  // entered after its row was bound: bind it now
  return true;
}

void ModuleTable_c::BindModule(ModuleRow& r, Part_c* module) {
  ShellLink_c* shell = host_ ? host_->GetRowShellLink() : nullptr;
  TuningLink_c* tuning = host_ ? host_->GetRowTuning() : nullptr;
  // The link first: a module may ask the shell while it builds its set.
  module->Attach(shell, module->GetTuning());
  int32_t sets = -1;
  switch (r.storageKind) {
    case kStorePerProgram:
      // Without a host, a per-program row gets one set and a per-effect-program row none. An
      // unknown kind keeps -1 and builds no set.
      sets = host_ ? host_->GetProgramSlots() : 1;
      break;
    case kStorePerEffectProgram:
      sets = host_ ? host_->GetEffectProgramSlots() : 0;
      break;
    case kStoreSingle:
      sets = 1;
      break;
    default:
      break;  // no parameter set
  }
  if (sets >= 0) {
    module->SetupParameters(&r.sharedSet, sets);
    // SetupParameters may have set r.sharedSet, so the lookup arrays are refreshed. The row index
    // is the pointer's place in rows_.
    IndexRow(static_cast<int32_t>(&r - rows_));
  }
  module->Attach(shell, tuning);
  float rate = 0.0f;
  if (host_ && host_->GetValidSampleRate(&rate)) module->SetSampleRate(rate);
}

void ModuleTable_c::BindModuleRow(int32_t row) {
  if (!IsRegistered(row)) return;
  ModuleRow& r = rows_[row];
  for (int32_t c = 0; c < r.count; ++c)
    if (r.modules[c]) BindModule(r, r.modules[c]);
  // Once every module is bound, the shared set is switched to the row's index key.
  if (r.sharedSet) r.sharedSet->SetCurrentSet(r.indexKey);
  r.bound = true;
}

void ModuleTable_c::ConnectRowInput(int32_t row, InBuffer2_c* bus, bool secondInput) {
  ConnectRowColumns(row, -1, bus, secondInput);
}

void ModuleTable_c::ConnectRowColumns(int32_t row, int32_t column, InBuffer2_c* bus, bool secondInput) {
  // Row -1 only lists the bus, and column -1 means every column of the row.
  if (row < -1 || !bus) return;
  // Rows and columns that do not exist are ignored before anything changes.
  if (row != -1) {
    if (!IsRegistered(row)) return;
    if (column < -1 || column >= rows_[row].count) return;
  }
  // With the list full nothing changes, even for a bus already on it, and no module is connected.
  if (sharedBusCount_ >= kMaxSharedBuses) return;
  bool listed = false;
  for (int32_t i = 0; i < sharedBusCount_; ++i) listed = listed || sharedBuses_[i] == bus;
  if (!listed) {
    sharedBuses_[sharedBusCount_++] = bus;
    if (bus->ClearsPerPiece()) pieceBuses_[pieceBusCount_++] = bus;
    if (bus->ClearsPerVoice()) {
      voiceBuses_[voiceBusCount_++] = bus;
      // Pads the voice list up to the next multiple of kVoiceBusRun with this bus. With a run of 8
      // and three buses, places 3 to 7 hold the third.
      for (int32_t i = voiceBusCount_; i % kVoiceBusRun != 0; ++i) voiceBuses_[i] = bus;
      voiceBusArray_ = FindVoiceBusArray();
    }
  }
  if (row == -1) return;
  const ModuleRow& r = rows_[row];
  const int32_t from = column == -1 ? 0 : column;
  const int32_t to = column == -1 ? r.count : column + 1;
  for (int32_t c = from; c < to; ++c) {
    Part_c* m = r.modules[c];
    if (!m) continue;
    if (secondInput)
      m->SetBusB(bus);
    else
      m->SetBusA(bus);
  }
}

void ModuleTable_c::SetTempo(float bpm) {
  for (int32_t row = 0; row < rowCount_; ++row) {
    const ModuleRow& r = rows_[row];
    if (!r.modules) continue;
    for (int32_t c = 0; c < r.count; ++c)
      if (r.modules[c]) r.modules[c]->SetTempo(bpm);
  }
}

// Shared buses stay listed; only rows and their lookup entries are emptied.
void ModuleTable_c::Clear() {
  for (int32_t row = 0; row < rowCount_; ++row) {
    ResetRow(rows_[row]);
    IndexRow(row);
  }
  rowCount_ = 0;
  ++revision_;
}

// Voice buses are not restarted here. The flag makes the next RestartVoiceBusesFully restart all
// of them, and the fast lengths stay off until then.
void ModuleTable_c::BeginPieceBuses(int32_t frames) {
  for (int32_t i = 0; i < pieceBusCount_; ++i) pieceBuses_[i]->Restart(frames);
  voiceRestartDue_ = true;
  voiceFastFrames_ = -1;
  voiceRunFrames_ = -1;
}

void ModuleTable_c::RestartVoiceBusesFully(int32_t frames) {
  // Once a piece has begun or the length has changed, every voice bus restarts; otherwise only
  // those written since do.
  const bool all = voiceRestartDue_ || frames != voiceFrames_;
  // The in-line restart asks each bus to have begun a piece of this length,
  // which a bus refusing the length (outside its capacity) has not. A bus's
  // length is final once its own restart is done (one listed twice restarts
  // to the same), so one pass asks both.
  bool fast = frames >= 8 && voiceBusCount_ > 0;
  for (int32_t i = 0; i < voiceBusCount_; ++i) {
    InBuffer2_c* bus = voiceBuses_[i];
    if (all || bus->GetWriteState() != InBuffer2_c::kNotWritten) bus->Restart(frames);
    fast = fast && bus->GetBlockFrames() == frames;
  }
  voiceRestartDue_ = false;
  voiceFrames_ = frames;
  const bool oneArray = voiceBusArray_ != nullptr;
  // A length of -1 turns a fast path off. Frames under 8, or any bus not at this length, turn both
  // off, and whether the buses form one array picks which one is on.
  voiceFastFrames_ = fast && !oneArray ? frames : -1;
  voiceRunFrames_ = fast && oneArray ? frames : -1;
}

InBuffer2_c* ModuleTable_c::FindVoiceBusArray() const {
  if (voiceBusCount_ != kVoiceBusRun) return nullptr;
  // By address: buses apart by whole objects, eight places taken once each.
  uintptr_t first = reinterpret_cast<uintptr_t>(voiceBuses_[0]);
  for (int32_t i = 1; i < kVoiceBusRun; ++i) first = std::min(first, reinterpret_cast<uintptr_t>(voiceBuses_[i]));
  uint32_t places = 0;
  for (int32_t i = 0; i < kVoiceBusRun; ++i) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(voiceBuses_[i]) - first;
    if (offset % sizeof(InBuffer2_c) != 0 || offset / sizeof(InBuffer2_c) >= kVoiceBusRun) return nullptr;
    places |= 1u << (offset / sizeof(InBuffer2_c));
  }
  // Every place below kVoiceBusRun being taken means the buses are consecutive elements of one
  // array, starting at the lowest address.
  if (places != (1u << kVoiceBusRun) - 1) return nullptr;
  for (int32_t i = 0;; ++i)
    if (reinterpret_cast<uintptr_t>(voiceBuses_[i]) == first) return voiceBuses_[i];
}

const ModuleRow* ModuleTable_c::GetRow(int32_t row) const {
  return IsRegistered(row) ? &rows_[row] : nullptr;
}

int32_t ModuleTable_c::GetColumnCount(int32_t row) const {
  return IsRegistered(row) ? rows_[row].count : 0;
}

Part_c* ModuleTable_c::GetModule(int32_t row, int32_t column) const {
  if (!IsRegistered(row) || column < 0 || column >= rows_[row].count) return nullptr;
  return rows_[row].modules[column];
}

bool ModuleTable_c::RowHasModule(int32_t row, const Part_c* part) const {
  if (!IsRegistered(row) || !part) return false;
  const ModuleRow& r = rows_[row];
  // Asked at every module's note start: where the columns lie at equal
  // distances, the part's distance from the first says it without a search.
  if (r.spacing > 0) {
    const intptr_t offset = reinterpret_cast<intptr_t>(part) - reinterpret_cast<intptr_t>(r.modules[0]);
    // Take spacing 40 and count 3: offset 80 is column 2. An offset of 120 is past the row, 20
    // lies between columns, and a negative offset lies before it.
    return offset >= 0 && offset % r.spacing == 0 && offset / r.spacing < r.count;
  }
  for (int32_t c = 0; c < r.count; ++c)
    if (r.modules[c] == part) return true;
  return false;
}

// A null key finds nothing. The hint is only a guess, checked against the entries and rowCount_. A
// scan finds the lowest matching row and keeps it as the hint.
template <class T>
int32_t ModuleTable_c::FindRowOf(const T* const (&entries)[kMaxRows], const T* key, std::atomic<int32_t>& hint) const {
  if (!key) return -1;
  const int32_t last = hint.load(std::memory_order_relaxed);
  if (last < rowCount_ && entries[last] == key) return last;
  for (int32_t row = 0; row < rowCount_; ++row) {
    if (entries[row] == key) {
      hint.store(row, std::memory_order_relaxed);
      return row;
    }
  }
  return -1;
}

int32_t ModuleTable_c::FindRowOfSet(const ParaSet_c* set) const {
  return FindRowOf(rowSets_, set, setHint_);
}

int32_t ModuleTable_c::FindRowOfFirst(const Part_c* module) const {
  return FindRowOf(rowFirsts_, module, firstHint_);
}

int32_t ModuleTable_c::GetStorageKind(const ParaSet_c* set) const {
  const int32_t row = FindRowOfSet(set);
  // A set that belongs to no registered row gives -1.
  return row < 0 ? -1 : rows_[row].storageKind;
}

InBuffer2_c* ModuleTable_c::GetSharedBus(int32_t i) const {
  return i >= 0 && i < sharedBusCount_ ? sharedBuses_[i] : nullptr;
}

// ---- IntTable ---------------------------------------------------------------

void IntTable::Init(int32_t count) {
  // Replaces any earlier array. Count slots start at -1, with one more at 0 beyond them. A
  // negative count or a failed allocation leaves values_ null, so Slot gives null and Get gives 0.
  Free();
  count_ = count;
  if (count < 0) return;
  values_ = new (std::nothrow) int32_t[static_cast<size_t>(count) + 1];
  if (!values_) return;
  for (int32_t i = 0; i < count; ++i) values_[i] = -1;
  values_[count] = 0;
}

void IntTable::Free() {
  delete[] values_;
  values_ = nullptr;
}

int32_t* IntTable::Slot(int32_t i) {
  if (!values_ || i < 0 || i >= count_) return nullptr;
  return &values_[i];
}

int32_t IntTable::Get(int32_t i) const {
  // Out of range or unallocated gives 0, unlike the -1 of a slot never set.
  if (!values_ || i < 0 || i >= count_) return 0;
  return values_[i];
}
