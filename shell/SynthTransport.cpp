// The host's tempo and transport. PollHostTransport runs at the start of
// every block: a new tempo reaches every module, a transport start or stop
// the transport hooks. The instruments' bar position and the arpeggiators'
// timing (InstrumentLink) ask the host for its time information through
// the Synth (BarTimeInfo). What is kept between blocks is HostTransport's.
#include "shell/ParameterLocks.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::PollHostTransport() {
  const VstTimeInfo* info = FetchTimeInfo(kVstTempoValid | kVstTransportPlaying);
  if (info == nullptr) return;
  if (parts_->transport_.IsNewTempo(*info)) {
    const double tempo = info->tempo;
    // The modules recalculate from their sets, texts too: only while no load
    // or change holds them, or the tempo waits for a later block.
    const ParameterLocks tried(*this, ParameterLocks::Hold::kTry);
    if (tried.Held()) {
      parts_->transport_.TakeTempo(tempo);
      SetTempo(tempo);
    }
  }
  const int32_t edge = parts_->transport_.TakePlaying((info->flags & kVstTransportPlaying) != 0);
  if (edge > 0) {
    OnTransportStart();
  } else if (edge < 0) {
    OnTransportStop();
  }
}

void Synth::SetTempo(double bpm) {
  parts_->moduleTable_.SetTempo(static_cast<float>(bpm));
  OnTimingChanged();
}

const VstTimeInfo* Synth::BarTimeInfo() {
  return getTimeInfo(kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying);
}
