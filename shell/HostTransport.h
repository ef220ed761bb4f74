#pragma once
// HostTransport: what the shell keeps of the host's time information between
// blocks (the last answer, the tempo the modules took, whether the transport
// played) and the timing an arpeggiator takes at a key. The block polls at
// its start; a new usable tempo reaches the modules only when their locks
// are free, so it is taken (TakeTempo) only once applied.
// Audio thread only (tests read it between blocks).

#include <cstdint>

#include "platform/vst/VstInterface.h"
#include "shell/StepSeqShell.h"

class HostTransport {
 public:
  // The host's answer to the last fetch; null when it gave none.
  void KeepTimeInfo(VstTimeInfo* info) { timeInfo_ = info; }
  VstTimeInfo* TimeInfo() const { return timeInfo_; }

  // Whether info carries a valid, finite tempo above 1 bpm other than the
  // one taken last.
  bool IsNewTempo(const VstTimeInfo& info) const;
  void TakeTempo(double bpm) { tempo_ = bpm; }
  // -1 until a tempo was taken.
  double Tempo() const { return tempo_; }
  // +1 when the transport started since the last call, -1 when it stopped, else 0.
  int32_t TakePlaying(bool playing);

  // Tempo and bar position from one reading of the host's time information
  // (null: nothing valid); the host's position at its block start moves on
  // by pieceStart, the frame of the piece that renders now.
  static StepSeqHostTiming Timing(const VstTimeInfo* info, float rate, int32_t pieceStart);

 private:
  VstTimeInfo* timeInfo_ = nullptr;
  double tempo_ = -1.0;
  bool playing_ = false;
};
