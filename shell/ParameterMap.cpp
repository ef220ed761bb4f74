/*
 * Builds and reads the parameter map: Allocate clears arrays sized from total_, the filling calls
 * write entries, link lists, mirror pairs and group selectors, and Resolve turns a map index into
 * owner, parameter number and instrument for every read accessor. Mirror pairs sit in a fixed
 * array, and each source's pairs form a chain (firstMirror_ per map index, nextMirror_ per pair),
 * so FirstMirrorOf and NextMirrorOf walk only one source's pairs. Every accessor checks its index
 * and falls back to 0, -1 or null.
 */
#include "shell/ParameterMap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"

namespace {

// Marks an empty slot in a link list; a list ends at its first one.
constexpr int32_t kNoLink = -1;
// LinkParameter and LinkParametersOfOwner refuse a linked index above this, since it must fit in
// an int16_t slot.
constexpr int32_t kMaxLinkedIndex = 32767;  // link lists hold 16-bit indices

}  // namespace

// A non-positive total becomes 0, and hostParameters is held to 0..total: total 500 with 600 host
// parameters gives 500.
ParameterMap::ParameterMap(int32_t total, int32_t hostParameters, int32_t instruments,
                           const std::atomic<int32_t>& editInstrument)
    : total_(total > 0 ? total : 0),
      hostParameters_(std::clamp(hostParameters, 0, total > 0 ? total : 0)),
      instruments_(instruments),
      editInstrument_(editInstrument) {}

ParameterMap::~ParameterMap() = default;

bool ParameterMap::Allocate() {
  // Free runs first, so a failed Allocate leaves nothing allocated, not even a map held before.
  Free();
  // One more list than there are map indices; GetLink accepts m equal to total_ and reads this
  // extra list.
  const auto lists = static_cast<size_t>(total_) + 1;
  std::unique_ptr<EPAS_c[]> entries(new (std::nothrow) EPAS_c[static_cast<size_t>(total_) + 1]);
  std::unique_ptr<int16_t[]> links(new (std::nothrow) int16_t[lists * kLinksPerEntry]);
  std::unique_ptr<int16_t[]> firstMirror(new (std::nothrow) int16_t[lists]);
  // On failure the local unique_ptrs free whatever was made.
  if (!entries || !links || !firstMirror) return false;
  for (size_t i = 0; i < lists * kLinksPerEntry; ++i) links[i] = kNoLink;
  std::fill_n(firstMirror.get(), lists, int16_t{-1});
  entries_ = std::move(entries);
  links_ = std::move(links);
  firstMirror_ = std::move(firstMirror);
  mirrorCount_ = 0;
  // Slot 0 is cleared too, although only groups 1..kGroups are set or read.
  for (int32_t g = 0; g <= kGroups; ++g) {
    groupSelector_[g] = -1;
    groupStride_[g] = -1;
  }
  markerIndex_ = -1;
  stepDisplayIndex_ = -1;
  learnExcluded_[0] = -1;
  learnExcluded_[1] = -1;
  return true;
}

// Group selectors and special indices keep their values until the next Allocate.
void ParameterMap::Free() {
  entries_.reset();
  links_.reset();
  firstMirror_.reset();
  mirrorCount_ = 0;
}

void ParameterMap::Set(int32_t m, const char* name, bool readout, int32_t instrumentCode, int32_t group, Part_c* owner,
                       int32_t number, bool disabled, int32_t extra, ParameterCallback callback) {
  // Ignored before Allocate or outside 0..total-1; m is passed on as the entry's index, which
  // Resolve compares with the index looked up.
  if (!entries_ || m < 0 || m >= total_) return;
  entries_[static_cast<size_t>(m)].Set(m, name, readout, instrumentCode, group, owner, number, disabled, extra,
                                       callback);
}

void ParameterMap::SetGroupSelector(int32_t group, int32_t selector, int32_t stride) {
  if (group < 1 || group > kGroups) return;
  groupSelector_[group] = selector;
  groupStride_[group] = stride;
}

void ParameterMap::SetLearnExcluded(int32_t first, int32_t second) {
  learnExcluded_[0] = first;
  learnExcluded_[1] = second;
}

bool ParameterMap::LinkParameter(int32_t a, int32_t b) {
  // b must fit in an int16_t slot; a is bounded only by total_.
  if (!links_ || a < 0 || b < 0 || a >= total_ || b >= total_ || b > kMaxLinkedIndex) return false;
  int16_t* list = &links_[static_cast<size_t>(a) * kLinksPerEntry];
  // Fills the first free slot; duplicates are not checked, so linking b twice takes two slots.
  for (int32_t k = 0; k < kLinksPerEntry; ++k) {
    if (list[k] < 0) {
      list[k] = static_cast<int16_t>(b);
      return true;
    }
  }
  return false;
}

void ParameterMap::LinkParametersOfOwner(Part_c* owner, int32_t instrument, int32_t number, int32_t m) {
  if (!entries_ || m < 0 || m >= total_ || m > kMaxLinkedIndex) return;
  // Walks every entry but m in index order; the first full list stops the walk, so later matches
  // get no link.
  for (int32_t i = 0; i < total_; ++i) {
    const EPAS_c& entry = entries_[static_cast<size_t>(i)];
    if (i == m || entry.GetOwner() != owner || entry.GetInstrument() != instrument || entry.GetNumber() != number) {
      continue;
    }
    if (!LinkParameter(i, m)) return;
  }
}

bool ParameterMap::AddParameterMirror(int32_t a, int32_t b, bool bothWays) {
  // With bothWays each pair is checked: when only the first fits, (a, b) stays added and false is
  // returned.
  if (mirrorCount_ >= kMaxMirrors) return false;
  AppendMirror(a, b);
  if (!bothWays) return true;
  if (mirrorCount_ >= kMaxMirrors) return false;
  AppendMirror(b, a);
  return true;
}

void ParameterMap::AppendMirror(int32_t a, int32_t b) {
  // The pair is stored even when a is outside the map; it then counts in GetMirrorCount but is on
  // no source's chain.
  const int32_t i = mirrorCount_++;
  mirrors_[i] = Mirror{a, b};
  nextMirror_[i] = -1;
  if (!firstMirror_ || a < 0 || a >= total_) return;
  // Walks to the end of a's chain so pairs keep the order they were added in: pairs 0 and 3 with
  // source 7 give firstMirror_[7] = 0 and nextMirror_[0] = 3.
  int16_t* link = &firstMirror_[static_cast<size_t>(a)];
  while (*link >= 0) link = &nextMirror_[*link];
  *link = static_cast<int16_t>(i);
}

int32_t ParameterMap::FirstMirrorOf(int32_t m) const {
  return firstMirror_ && m >= 0 && m < total_ ? firstMirror_[static_cast<size_t>(m)] : -1;
}

const EPAS_c* ParameterMap::GetEntry(int32_t m) const {
  if (!entries_ || m < 0 || m >= total_) return nullptr;
  return &entries_[static_cast<size_t>(m)];
}

int32_t ParameterMap::GetLink(int32_t m, int32_t k) const {
  if (!links_ || m < 0 || m > total_ || k < 0 || k >= kLinksPerEntry) return kNoLink;
  const int16_t link = links_[static_cast<size_t>(m) * kLinksPerEntry + static_cast<size_t>(k)];
  return link < 0 ? kNoLink : link;
}

ParameterMap::Mirror ParameterMap::GetMirror(int32_t i) const {
  return i >= 0 && i < mirrorCount_ ? mirrors_[i] : Mirror{};
}

int32_t ParameterMap::GetGroupSelector(int32_t group) const {
  return group >= 1 && group <= kGroups ? groupSelector_[group] : -1;
}

int32_t ParameterMap::GetGroupStride(int32_t group) const {
  return group >= 1 && group <= kGroups ? groupStride_[group] : -1;
}

ParameterMap::Target ParameterMap::Resolve(int32_t m, bool applyGroup) const {
  Target target;
  const EPAS_c* entry = GetEntry(m);
  // An entry whose own index is not m, with no owner or a negative number, is unmapped: the target
  // keeps owner null and number -1.
  if (entry == nullptr || entry->GetIndex() != m || entry->GetOwner() == nullptr || entry->GetNumber() < 0) {
    return target;
  }
  int32_t instrument = entry->GetInstrument();
  // Instrument -1 stands for the edit instrument, read now and held to 0..instruments-1: edit
  // instrument 7 with 4 instruments gives 3.
  if (instrument == -1) instrument = std::clamp(editInstrument_.load(), 0, std::max(instruments_ - 1, 0));
  // Held in 64 bits so number plus stride times selector value cannot overflow before the range
  // check.
  int64_t number = entry->GetNumber();
  const int32_t group = entry->GetGroup();
  // Example: number 10 in group 2 with stride 4 and selector value 3 reads number 22; an unmapped
  // selector shifts by 0.
  if (applyGroup && group >= 1 && group <= kGroups) {
    // A selector is itself looked up, without a group of its own, so a
    // product table that groups a selector cannot send the lookup round.
    const Target selector = Resolve(groupSelector_[group], false);
    const int64_t shift = selector.owner != nullptr ? selector.owner->GetInt(selector.instrument, selector.number) : 0;
    number += static_cast<int64_t>(groupStride_[group]) * shift;
  }
  // A shift beyond the owner's set would reach another parameter (sets
  // clamp their indices), so it leaves the index unmapped instead.
  const ParaSet_c* set = entry->GetOwner()->GetParaSet();
  // With a set of 20 parameters, 22 is unmapped; without a set only the sign and the int32 bound
  // are checked.
  if (number < 0 || (set != nullptr && number >= set->GetCount()) || number > INT32_MAX) return target;
  target.owner = entry->GetOwner();
  target.number = static_cast<int32_t>(number);
  target.instrument = instrument;
  return target;
}

ParameterMap::Target ParameterMap::Lookup(int32_t m) const {
  return Resolve(m, true);
}

ParameterMap::Target ParameterMap::LookupForReadout(int32_t m) const {
  Target target = Lookup(m);
  // The flag comes from m held into the map, so for m = -5 it is entry 0's flag while the target
  // stays unmapped.
  if (const EPAS_c* entry = GetEntry(std::clamp(m, 0, std::max(total_ - 1, 0)))) target.readout = entry->IsReadout();
  return target;
}

// These reads use the target with the group shift applied and give 0, 0.0f or null when it has no
// owner.
int32_t ParameterMap::GetParameterInt(int32_t m) const {
  const Target t = Lookup(m);
  return t.owner != nullptr ? t.owner->GetInt(t.instrument, t.number) : 0;
}

float ParameterMap::GetParameterNormalised(int32_t m) const {
  const Target t = Lookup(m);
  return t.owner != nullptr ? t.owner->GetNormalised(t.instrument, t.number) : 0.0f;
}

float ParameterMap::GetParameterDefaultNormalized(int32_t m) const {
  const Target t = Lookup(m);
  return t.owner != nullptr ? t.owner->GetDefaultNormalised(t.instrument, t.number) : 0.0f;
}

Parameter_c* ParameterMap::GetParameterObject(int32_t m) const {
  const Target t = Lookup(m);
  return t.owner != nullptr ? t.owner->GetParameter(t.instrument, t.number) : nullptr;
}

int32_t ParameterMap::GetParameterMin(int32_t m) const {
  // The descriptor reads from here on go through GetParameterObject and so see the same grouped
  // target.
  const Parameter_c* p = GetParameterObject(m);
  return p != nullptr ? p->GetMin() : 0;
}

int32_t ParameterMap::GetParameterMax(int32_t m) const {
  const Parameter_c* p = GetParameterObject(m);
  return p != nullptr ? p->GetMax() : 0;
}

int32_t ParameterMap::GetParameterDefault(int32_t m) const {
  const Parameter_c* p = GetParameterObject(m);
  return p != nullptr ? p->GetDefault() : 0;
}

float ParameterMap::GetParameterCurve(int32_t m) const {
  const Parameter_c* p = GetParameterObject(m);
  return p != nullptr ? p->GetCurve() : 0.0f;
}

int32_t ParameterMap::GetParameterDisplayMode(int32_t m) const {
  const Parameter_c* p = GetParameterObject(m);
  return p != nullptr ? p->GetDecimals() : 0;
}

const char* ParameterMap::GetParameterListText(int32_t m) const {
  const Parameter_c* p = GetParameterObject(m);
  return p != nullptr ? p->GetEntryText() : nullptr;
}

ParamType ParameterMap::GetParameterType(int32_t m) const {
  const Parameter_c* p = GetParameterObject(m);
  return p != nullptr ? p->GetType() : ParamType{};
}

void ParameterMap::GetParameterText(int32_t m, char* out, int32_t size) const {
  if (out == nullptr || size <= 0) return;
  // Emptied first so an unmapped index still leaves an empty string in the buffer.
  out[0] = 0;
  const Target t = Lookup(m);
  if (t.owner != nullptr) t.owner->GetText(t.instrument, t.number, out, size);
}

void ParameterMap::GetParameterTextString(int32_t m, std::string& out) const {
  // When unmapped, out is left as it was.
  const Target t = Lookup(m);
  if (t.owner != nullptr) t.owner->GetTextString(t.instrument, t.number, out);
}

float ParameterMap::GetParameterStep(int32_t m, int32_t direction) const {
  const Target t = Lookup(m);
  // Only the parameter number reaches GetStep; the instrument is not passed.
  return t.owner != nullptr ? t.owner->GetStep(t.number, direction) : 0.0f;
}

int32_t ParameterMap::GetParameterExtra(int32_t m) const {
  // Reads the entry itself, without Resolve: no group shift and no owner check apply.
  const EPAS_c* entry = GetEntry(m);
  return entry != nullptr ? entry->GetExtra() : -1;
}

void ParameterMap::SetParameterInt(int32_t m, int32_t value) const {
  const Target t = Lookup(m);
  if (t.owner != nullptr) t.owner->SetInt(t.instrument, t.number, value);
}
