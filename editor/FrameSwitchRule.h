// FrameSwitchRule: a parameter whose integer value picks which sub-frame of a
// group is shown: value k shows the k-th number of the list (clamped to the
// list). The list ends at its first entry of 0 or less. A record is free
// while its parameter is -1; Set fills only a free record.
#pragma once

#include <cstdint>

class FrameSwitchRule {
 public:
  static constexpr int32_t kFrames = 22;

  FrameSwitchRule() { Clear(); }

  void Clear();
  // Fills a free record (parameter -1); numbers past count are -1.
  void Set(int32_t parameter, int32_t groupFrame, const int32_t* frames, int32_t count);

  bool IsFree() const { return parameter_ == -1; }
  int32_t GetParameter() const { return parameter_; }
  int32_t GetGroupFrame() const { return groupFrame_; }
  // kFrames numbers.
  const int32_t* GetFrameList() const { return frames_; }

 private:
  int32_t parameter_;
  int32_t groupFrame_;
  int32_t frames_[kFrames];
};
