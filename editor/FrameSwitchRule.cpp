/*
 * Resets a rule to free, or fills a free one from the caller's list and pads the numbers past
 * count with -1.
 */
#include "editor/FrameSwitchRule.h"

void FrameSwitchRule::Clear() {
  parameter_ = -1;
  groupFrame_ = -1;
  for (int32_t& f : frames_) f = -1;
}

void FrameSwitchRule::Set(int32_t parameter, int32_t groupFrame, const int32_t* frames, int32_t count) {
  if (!IsFree()) return;
  parameter_ = parameter;
  groupFrame_ = groupFrame;
  for (int32_t i = 0; i < kFrames; ++i) frames_[i] = frames != nullptr && i < count ? frames[i] : -1;
}
