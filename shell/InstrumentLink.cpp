// InstrumentLink's answers: the bar position and arpeggiator timing from one
// reading of the host's time information, the step sync asked of the other
// instruments, and the settings a voice reads at a note start.
#include "shell/InstrumentLink.h"

#include <cmath>

#include "shell/BarPosition.h"
#include "shell/BlockRunner.h"
#include "shell/HostTransport.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/NoteFreqTable.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"

bool InstrumentLink::GetBarPosition(int32_t* barFrames, int32_t* position) {
  const BarPosition bar =
      BarPosition::FromTimeInfo(parts_.hooks.BarTimeInfo(), static_cast<double>(parts_.life.Rate()));
  if (barFrames != nullptr) *barFrames = bar.length;
  if (position != nullptr) *position = bar.position;
  return bar.playing;
}

float InstrumentLink::GetStepSyncFromOthers(int32_t askingInstrument, int32_t resolution) {
  float offset = 0.0f;
  for (int32_t i = 0; i < parts_.instruments.Count(); ++i) {
    if (i != askingInstrument) {
      if (Instrument_c* other = parts_.instruments.Get(i)) {
        offset = other->GetStepSyncOffset(askingInstrument > i, resolution);
      }
    }
    if (std::fabs(offset) > 0.001f) break;
  }
  return offset;
}

StepSeqHostTiming InstrumentLink::GetHostTiming() {
  // One reading: tempo and position of the same moment.
  return HostTransport::Timing(parts_.hooks.BarTimeInfo(), parts_.life.Rate(), parts_.blocks.PieceStart());
}

ToneNoteSettings InstrumentLink::NoteSettings(int32_t instrument) {
  ToneNoteSettings answer;
  answer.instrument = parts_.instruments.Get(instrument);
  answer.velocityCurve = parts_.globals.GetNormalised(0, SynGlo_c::kVelCurve);
  if (parts_.instruments.Count() > 0) {
    const int32_t held = parts_.instruments.Clamp(instrument);
    answer.bendUpSemitones = static_cast<float>(parts_.settings.GetInt(held, SynGloIns_c::kPitchBendUp));
    answer.bendDownSemitones = static_cast<float>(parts_.settings.GetInt(held, SynGloIns_c::kPitchBendDown));
  }
  answer.tuningStepSemitones = parts_.tuning.GetStepSize();
  return answer;
}
