// The host's tempo, transport and bar position. PollHostTransport runs at the
// start of every block: a new tempo reaches every module, a transport start
// or stop the transport hooks. GetBarPosition answers the length of a bar and
// the position inside it in frames for the instruments and the arpeggiator.
// Host time information is outside input: flags are honoured, time
// signatures that cannot be right read as 4/4, and every number is finite.
#include <cmath>
#include <limits>

#include "shell/Synth.h"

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

void Synth::PollHostTransport() {
  const VstTimeInfo* info = FetchTimeInfo(kVstTempoValid | kVstTransportPlaying);
  if (info == nullptr) return;
  const double tempo = info->tempo;
  if ((info->flags & kVstTempoValid) != 0 && std::isfinite(tempo) && tempo > 1.0 && tempo != hostTempo_) {
    hostTempo_ = tempo;
    SetTempo(tempo);
  }
  const bool playing = (info->flags & kVstTransportPlaying) != 0;
  if (!hostPlaying_ && playing) {
    OnTransportStart();
  } else if (hostPlaying_ && !playing) {
    OnTransportStop();
  }
  hostPlaying_ = playing;
}

void Synth::SetTempo(double bpm) {
  moduleTable_.SetTempo(static_cast<float>(bpm));
  OnTimingChanged();
}

bool Synth::GetBarPosition(int32_t* barFrames, int32_t* position) {
  const double rate = rate_.load();
  int32_t length = ToFrames(rate * kDefaultBarSeconds + kFrameMargin);
  int32_t at = 0;
  bool playing = false;
  const VstTimeInfo* info = getTimeInfo(kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
  if (info != nullptr && (info->flags & kVstTempoValid) != 0 && std::isfinite(info->tempo) && info->tempo > 0.0) {
    playing = (info->flags & kVstTransportPlaying) != 0;
    double numerator = 4.0;
    double denominator = 4.0;
    if ((info->flags & kVstTimeSigValid) != 0 && info->timeSigNumerator > 0 && info->timeSigDenominator > 0) {
      numerator = info->timeSigNumerator;
      denominator = info->timeSigDenominator;
    }
    const double tempo = info->tempo;
    // A bar in quarter notes, and in frames at this reading's tempo.
    const double quarters = numerator * 4.0 / denominator;
    length = ToFrames((numerator / denominator) * 240.0 / tempo * rate + kFrameMargin);
    const double ppq = info->ppqPos;
    if (playing && (info->flags & kVstPpqPosValid) != 0 && std::isfinite(ppq)) {
      double inBar = std::fmod(ppq, quarters);
      if (inBar < 0.0) inBar += quarters;
      at = ToFrames(inBar * (1.0 / tempo) * rate * 60.0);
    }
  }
  if (barFrames != nullptr) *barFrames = length;
  if (position != nullptr) *position = at;
  return playing;
}
