// The bar maths is BarPosition's; here only what is valid and what changed.
#include "shell/HostTransport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shell/BarPosition.h"

bool HostTransport::IsNewTempo(const VstTimeInfo& info) const {
  const double tempo = info.tempo;
  return (info.flags & kVstTempoValid) != 0 && std::isfinite(tempo) && tempo > 1.0 && tempo != tempo_;
}

int32_t HostTransport::TakePlaying(bool playing) {
  const int32_t edge = playing == playing_ ? 0 : (playing ? 1 : -1);
  playing_ = playing;
  return edge;
}

StepSeqHostTiming HostTransport::Timing(const VstTimeInfo* info, float rate, int32_t pieceStart) {
  StepSeqHostTiming timing;
  if (info == nullptr) return timing;
  const BarPosition bar = BarPosition::FromTimeInfo(info, static_cast<double>(rate));
  if ((info->flags & kVstTempoValid) != 0 && std::isfinite(info->tempo) && info->tempo > 0.0) {
    timing.tempoValid = true;
    // Held to the float range: a host's absurd tempo must not overflow the cast.
    timing.tempo = static_cast<float>(std::min(info->tempo, static_cast<double>(std::numeric_limits<float>::max())));
  }
  // BarPosition keeps the position at 0 unless the transport plays and the
  // host vouches for its song position.
  timing.positionValid = bar.playing && (info->flags & kVstPpqPosValid) != 0 && std::isfinite(info->ppqPos);
  // The host tells the position at the start of its block; an instrument
  // counts its key's frame from the start of the piece it renders.
  int64_t position = static_cast<int64_t>(bar.position) + pieceStart;
  if (bar.length > 0) position %= bar.length;
  timing.positionInBar = static_cast<int32_t>(position);
  return timing;
}
