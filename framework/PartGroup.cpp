/*
 * Passes sample rate, resets, resumes, parameter changes and note events from a group to its child
 * parts in index order, skipping empty slots. Note events and fast release reach only children
 * whose IsActive is true. Every loop is bounded by childCount_, which stays 0 until SetChild
 * allocates the table, so a group without children runs no loop.
 */
#include "framework/PartGroup.h"

#include <new>

#include "framework/Part.h"
#include "framework/SafeDivide.h"
#include "platform/os/Assert.h"
#include "platform/os/AudioThreadMark.h"

void PartGroup_c::SetSampleRate(float rate) {
  sampleRate_ = rate;
  // SafeDivide keeps the reciprocal finite: a rate of 0 stores 1e9 rather than an infinity.
  sampleRateRecip_ = SafeDivide(1.0f, rate);
  for (int32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->SetSampleRate(rate);
}

void PartGroup_c::Reset() {
  for (int32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->Reset();
}

void PartGroup_c::Resume() {
  for (int32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->Resume();
}

void PartGroup_c::ResetParameters() {
  for (int32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->ResetParameters();
}

void PartGroup_c::BroadcastParameterChanged(int32_t set) {
  for (int32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->ParameterChanged(set, -1);
}

void PartGroup_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  for (int32_t i = 0; i < childCount_; ++i) {
    Part_c* child = children_[i];
    if (child && child->IsActive()) child->NoteOn(set, note, flag, legato);
  }
}

void PartGroup_c::NoteOff(int32_t set, Note_c note) {
  for (int32_t i = 0; i < childCount_; ++i) {
    Part_c* child = children_[i];
    if (child && child->IsActive()) child->NoteOff(set, note);
  }
}

void PartGroup_c::FastRelease() {
  for (int32_t i = 0; i < childCount_; ++i) {
    Part_c* child = children_[i];
    if (child && child->IsActive()) child->FastRelease();
  }
}

void PartGroup_c::SetChild(int32_t index, Part_c* part) {
  // Out-of-range indexes are clamped, not refused: index 70 writes slot 63 and -5 writes slot 0.
  if (index < 0) index = 0;
  if (index > kMaxChildren - 1) index = kMaxChildren - 1;
  if (!children_) {
    DRAVO_ASSERT(!platform::IsAudioThread());
    // With no table there is nothing to clear, so a null part allocates nothing.
    if (part == nullptr) return;
    children_.reset(new (std::nothrow) Part_c*[kMaxChildren]());
    if (!children_) return;
  }
  children_[index] = part;
  // The count only grows: setting the last slot to null keeps the count, and the loops skip the
  // null.
  if (index + 1 > childCount_) childCount_ = index + 1;
}

Part_c* PartGroup_c::GetChild(int32_t index) const {
  // Until the table exists childCount_ is 0, so this check also guards a null table.
  if (index < 0 || index >= childCount_) return nullptr;
  return children_[index];
}
