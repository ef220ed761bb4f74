#pragma once
// PartGroup_c: a node of the module tree. It holds up to 64 child parts (not
// owned: whoever embeds them creates and destroys them) and passes sample rate,
// resets, parameter changes and note events down in index order. Note events
// reach active children only; everything else reaches every child.
//
// Most parts are leaves, and an instance holds thousands of them: the child
// table is allocated by the first SetChild (off the audio thread, where the
// tree is built), so a leaf carries one pointer instead of 64.

#include <cstdint>
#include <memory>

#include "framework/Note.h"
#include "platform/os/OsLib.h"

class Part_c;
class ShellLink_c;

class PartGroup_c {
 public:
  static constexpr int32_t kMaxChildren = 64;

  PartGroup_c() = default;
  virtual ~PartGroup_c() = default;
  PartGroup_c(const PartGroup_c&) = delete;
  PartGroup_c& operator=(const PartGroup_c&) = delete;

  virtual void SetSampleRate(float rate);
  virtual void Reset();
  virtual void Resume();
  virtual void ResetParameters();
  virtual void BroadcastParameterChanged(int32_t set);
  virtual void NoteOn(int32_t set, Note_c note, bool flag, bool legato);
  virtual void NoteOff(int32_t set, Note_c note);
  virtual void FastRelease();

  // Index clamped to 0..63; null clears the slot. Not on the audio thread;
  // without memory for the table the group keeps no children.
  void SetChild(int32_t index, Part_c* part);
  Part_c* GetChild(int32_t index) const;
  int32_t GetChildCount() const { return childCount_; }

  ShellLink_c* GetShell() const { return shell_; }
  float GetSampleRate() const { return sampleRate_; }
  float GetSampleRateRecip() const { return sampleRateRecip_; }

 protected:
  ShellLink_c* shell_ = nullptr;
  OsLib_c os_;
  float sampleRate_ = -1.0f;
  float sampleRateRecip_ = -1.0f;
  // kMaxChildren entries once a child was set; null before.
  std::unique_ptr<Part_c*[]> children_;
  int32_t childCount_ = 0;  // highest used index + 1
};
