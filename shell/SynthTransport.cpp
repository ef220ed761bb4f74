// The host's tempo, transport and bar position. PollHostTransport runs at the
// start of every block: a new tempo reaches every module, a transport start
// or stop the transport hooks. GetBarPosition answers the length of a bar and
// the position inside it in frames for the instruments; GetHostTiming gives an
// arpeggiator tempo and position at a key. The bar maths is BarPosition's.
#include <algorithm>
#include <cmath>
#include <limits>

#include "shell/BarPosition.h"
#include "shell/ParameterLocks.h"
#include "shell/Synth.h"

void Synth::PollHostTransport() {
  const VstTimeInfo* info = FetchTimeInfo(kVstTempoValid | kVstTransportPlaying);
  if (info == nullptr) return;
  const double tempo = info->tempo;
  if ((info->flags & kVstTempoValid) != 0 && std::isfinite(tempo) && tempo > 1.0 && tempo != hostTempo_) {
    // The modules recalculate from their sets, texts too: only while no load
    // or change holds them, or the tempo waits for a later block.
    const ParameterLocks tried(*this, ParameterLocks::Hold::kTry);
    if (tried.Held()) {
      hostTempo_ = tempo;
      SetTempo(tempo);
    }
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
  const VstTimeInfo* info = getTimeInfo(kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
  const BarPosition bar = BarPosition::FromTimeInfo(info, rate_.load());
  if (barFrames != nullptr) *barFrames = bar.length;
  if (position != nullptr) *position = bar.position;
  return bar.playing;
}

StepSeqHostTiming Synth::GetHostTiming() {
  StepSeqHostTiming timing;
  // One reading: tempo and position of the same moment.
  const VstTimeInfo* info = getTimeInfo(kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
  if (info == nullptr) return timing;
  const BarPosition bar = BarPosition::FromTimeInfo(info, rate_.load());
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
  int64_t position = static_cast<int64_t>(bar.position) + pieceStart_;
  if (bar.length > 0) position %= bar.length;
  timing.positionInBar = static_cast<int32_t>(position);
  return timing;
}
