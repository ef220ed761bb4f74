// The host's tempo, transport and bar position. PollHostTransport runs at the
// start of every block: a new tempo reaches every module, a transport start
// or stop the transport hooks. GetBarPosition answers the length of a bar and
// the position inside it in frames for the instruments; GetHostTiming gives an
// arpeggiator tempo and position at a key. What is kept between blocks and
// the timing maths are HostTransport's and BarPosition's.
#include "shell/BarPosition.h"
#include "shell/ParameterLocks.h"
#include "shell/Synth.h"

void Synth::PollHostTransport() {
  const VstTimeInfo* info = FetchTimeInfo(kVstTempoValid | kVstTransportPlaying);
  if (info == nullptr) return;
  if (transport_.IsNewTempo(*info)) {
    const double tempo = info->tempo;
    // The modules recalculate from their sets, texts too: only while no load
    // or change holds them, or the tempo waits for a later block.
    const ParameterLocks tried(*this, ParameterLocks::Hold::kTry);
    if (tried.Held()) {
      transport_.TakeTempo(tempo);
      SetTempo(tempo);
    }
  }
  const int32_t edge = transport_.TakePlaying((info->flags & kVstTransportPlaying) != 0);
  if (edge > 0) {
    OnTransportStart();
  } else if (edge < 0) {
    OnTransportStop();
  }
}

void Synth::SetTempo(double bpm) {
  moduleTable_.SetTempo(static_cast<float>(bpm));
  OnTimingChanged();
}

bool Synth::GetBarPosition(int32_t* barFrames, int32_t* position) {
  const VstTimeInfo* info = getTimeInfo(kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
  const BarPosition bar = BarPosition::FromTimeInfo(info, static_cast<double>(life_.Rate()));
  if (barFrames != nullptr) *barFrames = bar.length;
  if (position != nullptr) *position = bar.position;
  return bar.playing;
}

StepSeqHostTiming Synth::GetHostTiming() {
  // One reading: tempo and position of the same moment.
  const VstTimeInfo* info = getTimeInfo(kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
  return HostTransport::Timing(info, life_.Rate(), blocks_.PieceStart());
}
