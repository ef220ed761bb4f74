// The host's tempo, transport and bar position. PollHostTransport runs at the
// start of every block: a new tempo reaches every module, a transport start
// or stop the transport hooks. GetBarPosition answers the length of a bar and
// the position inside it in frames for the instruments and the arpeggiator.
// The bar maths is BarPosition's.
#include <cmath>

#include "shell/BarPosition.h"
#include "shell/Synth.h"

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
  const VstTimeInfo* info = getTimeInfo(kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
  const BarPosition bar = BarPosition::FromTimeInfo(info, rate_.load());
  if (barFrames != nullptr) *barFrames = bar.length;
  if (position != nullptr) *position = bar.position;
  return bar.playing;
}
