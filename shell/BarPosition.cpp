#include "shell/BarPosition.h"

#include <cmath>
#include <limits>

namespace {

// Two seconds: the bar length when the host tells nothing.
constexpr double kDefaultBarSeconds = 2.0;
// Frames come from products of doubles; this keeps truncation from losing one.
constexpr double kFrameMargin = 0.1;

int32_t ToFrames(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(x);
}

}  // namespace

BarPosition BarPosition::FromTimeInfo(const VstTimeInfo* info, double sampleRate) {
  BarPosition bar;
  bar.length = ToFrames(sampleRate * kDefaultBarSeconds + kFrameMargin);
  if (info == nullptr || (info->flags & kVstTempoValid) == 0 || !std::isfinite(info->tempo) || !(info->tempo > 0.0)) {
    return bar;
  }
  bar.playing = (info->flags & kVstTransportPlaying) != 0;
  double numerator = 4.0;
  double denominator = 4.0;
  if ((info->flags & kVstTimeSigValid) != 0 && info->timeSigNumerator > 0 && info->timeSigDenominator > 0) {
    numerator = info->timeSigNumerator;
    denominator = info->timeSigDenominator;
  }
  const double tempo = info->tempo;
  // A bar in quarter notes, and in frames at this reading's tempo.
  const double quarters = numerator * 4.0 / denominator;
  bar.length = ToFrames((numerator / denominator) * 240.0 / tempo * sampleRate + kFrameMargin);
  const double ppq = info->ppqPos;
  if (bar.playing && (info->flags & kVstPpqPosValid) != 0 && std::isfinite(ppq)) {
    double inBar = std::fmod(ppq, quarters);
    if (inBar < 0.0) inBar += quarters;
    bar.position = ToFrames(inBar * (1.0 / tempo) * sampleRate * 60.0);
  }
  return bar;
}
