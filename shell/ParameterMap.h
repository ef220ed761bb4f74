#pragma once
// ParameterMap: the flat numbering that host and editor use for every value
// of the instrument. Each map index has one EPAS_c entry naming the module
// (owner part), the parameter number in its set and the instrument whose set
// is meant. Map indices 0 .. hostParameters - 1 are what the host sees (in
// front of each instrument: host index = instrument x stride + map index);
// hostParameters .. total - 1 are the editor's only.
//
// Beside the entries the map keeps what drags one parameter along with
// another:
// - link lists: per map index up to kLinksPerEntry further indices whose
//   editor controls are redrawn with it (values are not touched);
// - mirror pairs (source, target), at most kMaxMirrors: setting the source
//   sets the target (Synth's value core walks them);
// - group selectors: groups 1 .. kGroups, each a selector map index and a
//   stride; an entry of group g reads parameter number + stride x (the
//   selector's value), so one control edits the parameter of whichever
//   layer, zone or slot the selector shows;
// - special indices: the marker (host index that only signals a changed
//   state; the value core ignores it), the step display and two indices
//   that controller learning never takes.
//
// Life: Allocate (Synth::open) makes the entries unmapped, the link lists
// empty and clears mirrors, groups and special indices; the product's open
// then fills them with Set, SetGroupSelector, LinkParameter, AddParameterMirror
// and the special setters. From then on the map is only read, from any
// thread (the audio thread included), until Free (close). Nothing here locks.
//
// Reading: Lookup resolves a map index to (owner, number, instrument); every
// read accessor below goes through it and answers 0, null or nothing for an
// index that is unmapped, outside the map, or whose number (after the group
// shift) lies outside the owner's set. Indices are outside input: every one
// is checked, negative ones included.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/ParamDescriptor.h"
#include "shell/EPAS.h"

class Parameter_c;
class Part_c;

class ParameterMap {
 public:
  static constexpr int32_t kLinksPerEntry = 16;
  static constexpr int32_t kMaxMirrors = 256;
  static constexpr int32_t kGroups = 8;

  struct Mirror {
    int32_t source = -1;
    int32_t target = -1;
  };

  // Where a map index leads. number -1 (and owner null) when unmapped.
  struct Target {
    Part_c* owner = nullptr;
    int32_t number = -1;
    int32_t instrument = -1;
    bool readout = false;
  };

  // editInstrument: the Synth's edit instrument, read by every lookup of an
  // edit-instrument entry; instruments: how many the Synth has.
  ParameterMap(int32_t total, int32_t hostParameters, int32_t instruments, const std::atomic<int32_t>& editInstrument);
  ~ParameterMap();
  ParameterMap(const ParameterMap&) = delete;
  ParameterMap& operator=(const ParameterMap&) = delete;

  // --- Life -------------------------------------------------------------------
  // False (and nothing allocated) when the entries or link lists cannot be made.
  bool Allocate();
  void Free();
  bool IsAllocated() const { return entries_ != nullptr; }
  int32_t GetTotal() const { return total_; }
  int32_t GetHostParameters() const { return hostParameters_; }

  // --- Filling (the product's open, before any host or editor call) ----------
  // EPAS_c::Set on entry m; ignored for m outside the map.
  void Set(int32_t m, const char* name, bool readout, int32_t instrumentCode, int32_t group, Part_c* owner,
           int32_t number, bool disabled = false, int32_t extra = -1, ParameterCallback callback = {});
  // Group g (1..kGroups): its selector map index and stride.
  void SetGroupSelector(int32_t group, int32_t selector, int32_t stride);
  void SetMarkerIndex(int32_t m) { markerIndex_ = m; }
  void SetStepDisplayIndex(int32_t m) { stepDisplayIndex_ = m; }
  void SetLearnExcluded(int32_t first, int32_t second);
  // Appends b to a's link list; false when either index is outside the map
  // (negative included) or the list is full.
  bool LinkParameter(int32_t a, int32_t b);
  // m joins the link list of every other entry with that owner, instrument
  // field and number; a full list ends the walk.
  void LinkParametersOfOwner(Part_c* owner, int32_t instrument, int32_t number, int32_t m);
  // Appends (a, b), and with bothWays then (b, a), while fewer than
  // kMaxMirrors pairs are held. False when a pair did not fit.
  bool AddParameterMirror(int32_t a, int32_t b, bool bothWays);

  // --- Structure ----------------------------------------------------------------
  // Null outside 0 .. total - 1 or before Allocate.
  const EPAS_c* GetEntry(int32_t m) const;
  // The k-th index linked to m (k = 0 .. kLinksPerEntry - 1), -1 at the end.
  int32_t GetLink(int32_t m, int32_t k) const;
  int32_t GetMirrorCount() const { return mirrorCount_; }
  Mirror GetMirror(int32_t i) const;
  // The pairs whose source is m, in the order they were added: the first
  // one's number, then the next after pair i; -1 at the end, and for m
  // outside the map or before Allocate (a write walks only its own pairs).
  int32_t FirstMirrorOf(int32_t m) const;
  int32_t NextMirrorOf(int32_t i) const { return i >= 0 && i < mirrorCount_ ? nextMirror_[i] : -1; }
  int32_t GetGroupSelector(int32_t group) const;
  int32_t GetGroupStride(int32_t group) const;
  int32_t GetMarkerIndex() const { return markerIndex_; }
  int32_t GetStepDisplayIndex() const { return stepDisplayIndex_; }
  bool IsLearnExcluded(int32_t m) const { return m >= 0 && (m == learnExcluded_[0] || m == learnExcluded_[1]); }

  // --- Reading ------------------------------------------------------------------
  Target Lookup(int32_t m) const;
  // Lookup, plus the readout flag of the entry at m clamped into the map.
  Target LookupForReadout(int32_t m) const;

  int32_t GetParameterInt(int32_t m) const;
  float GetParameterNormalised(int32_t m) const;
  float GetParameterDefaultNormalized(int32_t m) const;
  Parameter_c* GetParameterObject(int32_t m) const;
  int32_t GetParameterMin(int32_t m) const;
  int32_t GetParameterMax(int32_t m) const;
  int32_t GetParameterDefault(int32_t m) const;
  float GetParameterCurve(int32_t m) const;
  // The descriptor's 16-bit decimals field: decimals, list entry width or array count.
  int32_t GetParameterDisplayMode(int32_t m) const;
  // The list's entry text; null when unmapped or not a list.
  const char* GetParameterListText(int32_t m) const;
  ParamType GetParameterType(int32_t m) const;
  // Empties the buffer, then the parameter's text (bounded by size).
  void GetParameterText(int32_t m, char* out, int32_t size) const;
  void GetParameterTextString(int32_t m, std::string& out) const;
  // One unit of the parameter in normalised terms, negative for direction <= 0.
  float GetParameterStep(int32_t m, int32_t direction) const;
  // The entry's extra value; -1 outside the map or before Allocate.
  int32_t GetParameterExtra(int32_t m) const;
  // The owner's SetInt (which runs its changed hook); nothing when unmapped.
  // Not the value core: no lock, no side effects, no notice.
  void SetParameterInt(int32_t m, int32_t value) const;

 private:
  Target Resolve(int32_t m, bool applyGroup) const;
  void AppendMirror(int32_t a, int32_t b);

  const int32_t total_;
  const int32_t hostParameters_;
  const int32_t instruments_;
  const std::atomic<int32_t>& editInstrument_;
  std::unique_ptr<EPAS_c[]> entries_;
  // (total + 1) lists of kLinksPerEntry.
  std::unique_ptr<int16_t[]> links_;
  Mirror mirrors_[kMaxMirrors];
  // Each source's pairs as a list: its first per map index, the next per pair.
  std::unique_ptr<int16_t[]> firstMirror_;
  int16_t nextMirror_[kMaxMirrors] = {};
  static_assert(kMaxMirrors <= INT16_MAX);
  int32_t mirrorCount_ = 0;
  int32_t groupSelector_[kGroups + 1] = {};
  int32_t groupStride_[kGroups + 1] = {};
  int32_t markerIndex_ = -1;
  int32_t stepDisplayIndex_ = -1;
  int32_t learnExcluded_[2] = {-1, -1};
};
