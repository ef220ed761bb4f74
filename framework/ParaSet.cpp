// ParaSet_c construction, set management and per-parameter forwarding. Chunk
// reading and writing live in ParaSetChunk.cpp.
#include "framework/ParaSet.h"

#include <algorithm>
#include <new>

// Negative sizes count as 0, and a product past INT32_MAX allocates nothing. Either way, or on any
// failed allocation, valid_ stays false and every set lookup returns null. Only set 0's parameters
// are given descriptors here.
ParaSet_c::ParaSet_c(int32_t typeId, int32_t sets, int32_t count, std::atomic<uint32_t>* writes)
    : typeId_(typeId), count_(count < 0 ? 0 : count), sets_(sets < 0 ? 0 : sets) {
  const int64_t total = static_cast<int64_t>(sets_) * count_;
  if (total > 0 && total <= INT32_MAX) parameters_ = new (std::nothrow) Parameter_c[static_cast<size_t>(total)];
  BuildSetTable();
  valid_ = count_ > 0 && parameters_ && setTable_;
  if (count_ > 0) descriptors_ = new (std::nothrow) ParamDescriptor[static_cast<size_t>(count_)];
  if (!descriptors_) valid_ = false;
  for (int32_t i = 0; descriptors_ && i < count_; ++i) descriptors_[i].writes = writes;
  if (valid_)
    for (int32_t i = 0; i < count_; ++i) parameters_[i].SetDescriptor(&descriptors_[i]);
}

// Every parameter of every set releases its descriptor before the descriptor array is deleted.
ParaSet_c::~ParaSet_c() {
  if (parameters_) {
    const int64_t total = static_cast<int64_t>(sets_) * count_;
    for (int64_t i = 0; i < total; ++i) parameters_[i].ReleaseDescriptor();
  }
  delete[] descriptors_;
  delete[] parameters_;
  delete[] setTable_;
}

void ParaSet_c::CountWritesIn(std::atomic<uint32_t>* writes) {
  for (int32_t i = 0; i < count_; ++i) CountWritesIn(i, writes);
}

// Updates the index's shared descriptor and then that index in each set, at element s * count_ +
// index.
void ParaSet_c::CountWritesIn(int32_t index, std::atomic<uint32_t>* writes) {
  if (descriptors_ == nullptr || index < 0 || index >= count_) return;
  descriptors_[index].writes = writes;
  // A range override's private copy counts where it was told to.
  for (int32_t s = 0; parameters_ != nullptr && s < sets_; ++s)
    parameters_[static_cast<int64_t>(s) * count_ + index].CountPrivateWritesIn(writes);
}

// Builds one pointer per set into the set-major array: with count_ 10, set 2 starts at parameters_
// + 20. Without parameters or sets, the table is left null.
void ParaSet_c::BuildSetTable() {
  delete[] setTable_;
  setTable_ = nullptr;
  if (!parameters_ || sets_ <= 0) return;
  setTable_ = new (std::nothrow) Parameter_c*[static_cast<size_t>(sets_)];
  if (!setTable_) return;
  for (int32_t s = 0; s < sets_; ++s) setTable_[s] = parameters_ + static_cast<int64_t>(s) * count_;
}

Parameter_c* ParaSet_c::GetSet(int32_t set) const {
  if (!valid_ || set < 0 || set >= sets_) return nullptr;
  return setTable_[set];
}

Parameter_c* ParaSet_c::GetParameter(int32_t set, int32_t index) const {
  Parameter_c* p = GetSet(set);
  if (!p || index < 0 || index >= count_) return nullptr;
  return p + index;
}

// Unlike GetParameter, the index is clamped rather than refused: with count_ 10, index 99 reaches
// parameter 9 and -5 reaches parameter 0. Only a bad set gives null.
Parameter_c* ParaSet_c::Param(int32_t set, int32_t index) const {
  Parameter_c* p = GetSet(set);
  if (!p) return nullptr;
  return p + std::clamp(index, 0, count_ - 1);
}

// With sets_ 4, set 7 becomes 3 and -1 becomes 0; with no sets the result is 0, which GetSet then
// refuses.
int32_t ParaSet_c::ClampSet(int32_t set) const {
  return sets_ <= 0 ? 0 : std::clamp(set, 0, sets_ - 1);
}

// Resets the sets first..last-1, clipped to the sets that exist; a locked or invalid ParaSet is
// left alone. Example: ResetSets(-2, 2) starts at 0 and ends at min(2, sets_), resetting sets 0
// and 1.
void ParaSet_c::ResetSets(int32_t first, int32_t last) {
  if (!valid_ || locked_) return;
  int64_t f = std::min<int64_t>(first, static_cast<int64_t>(last) - 1);
  if (f < 0) f = 0;
  int64_t e = last >= f + 1 ? std::min(last, sets_) : f + 1;
  for (int64_t s = f; s < e; ++s) {
    Parameter_c* p = GetSet(static_cast<int32_t>(s));
    if (!p) continue;
    for (int32_t i = 0; i < count_; ++i) p[i].ResetToDefault();
  }
}

void ParaSet_c::ResetSet(int32_t set) {
  // The INT32_MAX case avoids overflowing set + 1; for that value nothing is reset.
  ResetSets(set, set == INT32_MAX ? set : set + 1);
}

void ParaSet_c::ResetAll() {
  ResetSets(0, sets_);
}

void ParaSet_c::SetCurrentSet(int32_t set) {
  // Stored unchecked; the chunk header writes 0 in place of a negative value.
  currentSet_ = set;
}

void ParaSet_c::CopyFirstSetToAll() {
  // Each set gets its own texts, arrays and private descriptors: nothing is
  // shared between sets but the descriptors of set 0.
  Parameter_c* first = GetSet(0);
  if (first)
    for (int32_t s = 1; s < sets_; ++s) {
      Parameter_c* p = GetSet(s);
      for (int32_t i = 0; i < count_; ++i) p[i].CopyFrom(first[i]);
    }
  defined_ = true;
}

bool ParaSet_c::IsDefined() const {
  return defined_;
}

bool ParaSet_c::IsSetValid(int32_t set) const {
  return valid_ && set >= 0 && set < sets_;
}

// The lock stops ResetSets and ReadChunk; the per-parameter setters below do not check it.
void ParaSet_c::SetLocked(bool b) {
  locked_ = b;
}

// The forwarders below find their parameter through Param, which clamps the index. When the set is
// out of range they do nothing, or return 0, 0.0f or false.
void ParaSet_c::SetNormalised(int32_t set, int32_t index, float t) {
  if (Parameter_c* p = Param(set, index)) p->SetNormalised(t);
}

float ParaSet_c::GetNormalised(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetNormalised() : 0.0f;
}

void ParaSet_c::SetInt(int32_t set, int32_t index, int32_t v) {
  if (Parameter_c* p = Param(set, index)) p->SetInt(v);
}

void ParaSet_c::SetMaxOverride(int32_t set, int32_t index, int32_t m) {
  if (Parameter_c* p = Param(set, index)) p->SetMaxOverride(m);
}

void ParaSet_c::SetMinOverride(int32_t set, int32_t index, int32_t m) {
  if (Parameter_c* p = Param(set, index)) p->SetMinOverride(m);
}

float ParaSet_c::GetReal(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetReal() : 0.0f;
}

// GetInt and GetBool use GetParameter instead, so an index out of range gives 0 or false, not the
// nearest parameter's value.
int32_t ParaSet_c::GetInt(int32_t set, int32_t index) const {
  const Parameter_c* p = GetParameter(set, index);
  return p ? p->GetInt() : 0;
}

void ParaSet_c::SetBool(int32_t set, int32_t index, bool b) {
  if (Parameter_c* p = Param(set, index)) p->SetBool(b);
}

bool ParaSet_c::GetBool(int32_t set, int32_t index) const {
  const Parameter_c* p = GetParameter(set, index);
  return p ? p->IsOn() : false;
}

float ParaSet_c::GetDefaultNormalised(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetDefaultNormalised() : 0.0f;
}

int32_t ParaSet_c::FindListValue(int32_t set, int32_t index, const char* t) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->FindListValue(t) : 0;
}

float ParaSet_c::GetGain(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetGain() : 0.0f;
}

void ParaSet_c::SetText(int32_t set, int32_t index, const char* t) {
  if (Parameter_c* p = Param(set, index)) p->SetText(t);
}

// Nothing is written into out when the set is bad, out is null or outSize is not positive.
void ParaSet_c::GetText(int32_t set, int32_t index, char* out, int32_t outSize) const {
  const Parameter_c* p = Param(set, index);
  if (!p || !out || outSize <= 0) return;
  p->GetText(out, outSize);
}

void ParaSet_c::GetTextString(int32_t set, int32_t index, std::string& s) const {
  if (const Parameter_c* p = Param(set, index)) p->GetTextString(s);
}

// Always reads set 0, whatever the current set.
float ParaSet_c::GetStep(int32_t index, int32_t direction) {
  Parameter_c* p = Param(0, index);
  return p ? p->GetStep(direction) : 0.0f;
}

void ParaSet_c::GetUnit(int32_t set, int32_t index, char* out, int32_t outSize) const {
  // Unit and name copies are capped at kLabelSize bytes whatever outSize says; GetDisplay passes
  // its length through unchanged.
  if (const Parameter_c* p = Param(set, index)) p->GetUnit(out, std::min(outSize, kLabelSize));
}

void ParaSet_c::GetDisplay(int32_t set, int32_t index, char* out, int32_t length) const {
  if (const Parameter_c* p = Param(set, index)) p->GetDisplay(out, length);
}

void ParaSet_c::GetName(int32_t set, int32_t index, char* out, int32_t outSize) const {
  if (const Parameter_c* p = Param(set, index)) p->GetName(out, std::min(outSize, kLabelSize));
}
