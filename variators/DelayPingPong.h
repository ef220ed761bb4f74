#pragma once
// DelayPingPong_c: the ping-pong delay among the insert effects ("VDP1"). A
// stereo centre delay feeds a loop of two mono lines: the left line's output
// feeds the right line, whose output comes back, scaled by the feedback,
// into the left line together with the centre delay's mono sum. Each loop
// line is panned on its own into the output, and "Balance Pre/LR" crossfades
// between the centre delay and the loop. Each time is free in ms or a note
// value; a time that does not fit 16 frames short of the line is halved.
//
// Lines: four of n = trunc(1.3 x rate) frames (centre left, centre right,
// loop left, loop right). An index runs 0..length inclusive, so a line
// delays by its length + 1 frames; a new length takes effect when the index
// next wraps, without moving the contents. The lines exist while the part is
// active above 11000 Hz (LineEffect.h); the effect runs only above 22000 Hz.
//
// DelayPingPongR_c: the replacing twin.

#include <cstdint>

#include "variators/DelayLines.h"
#include "variators/EffectBlock.h"
#include "variators/LineEffect.h"

class DelayPingPong_c : public LineEffect_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kTimeCentre = 1,
    kSyncCentre = 2,
    kTimeLeft = 3,
    kSyncLeft = 4,
    kPanLeft = 5,
    kTimeRight = 6,
    kSyncRight = 7,
    kPanRight = 8,
    kFeedback = 9,
    kBalance = 10,
    kWet = 11,
    kCount = 12,
  };
  static constexpr float kMinAllocRate = 11000.0f;
  static constexpr float kMinRate = 22000.0f;
  // Frames a time must stay short of the line.
  static constexpr int32_t kHeadroom = 16;

  DelayPingPong_c();
  ~DelayPingPong_c() override;

  // Ready check and recalculation only.
  void Resume() override;
  void ClearState() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  // (left + right time) x echoes to -80 dB + 0.1 + centre time + 0.1.
  float TailSeconds() override;

  int32_t GetLineFrames() const { return lines_.Length(); }
  int32_t GetCentreLength() const { return centreLength_; }
  int32_t GetLeftLength() const { return leftLength_; }
  int32_t GetRightLength() const { return rightLength_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  // Seconds of one time/sync pair, halved to fit; 0 for lines of 16 frames or less.
  double LineSeconds(int32_t timeIndex, int32_t syncIndex);
  // All four lines for `rate`, cleared, with indices and lengths 0; none
  // outside 11000..variator::kMaxRate or when an allocation fails.
  void AllocateLines(float rate) override;
  void FreeLines() override;

  DelayLines<4> lines_;

 private:
  template <class Out>
  void Kernel(int32_t frames, const variator::EffectBlock& io);

  int32_t centreIndex_ = 0;
  int32_t leftIndex_ = 0;
  int32_t rightIndex_ = 0;
  int32_t centreLength_ = 0;
  int32_t leftLength_ = 0;
  int32_t rightLength_ = 0;
  float centreGain_ = 0.0f;
  float leftToLeft_ = 0.0f;
  float leftToRight_ = 0.0f;
  float rightToRight_ = 0.0f;
  float rightToLeft_ = 0.0f;
  float feedback_ = 0.0f;
  float wet_ = 0.0f;
};

class DelayPingPongR_c : public ReplacingTwin<DelayPingPong_c> {};
