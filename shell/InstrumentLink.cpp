// InstrumentLink's forwards, and the few answers it puts together itself:
// the bar position and arpeggiator timing from one reading of the host's
// time information, the step sync asked of the other instruments, and the
// settings a voice reads at a note start.
#include "shell/InstrumentLink.h"

#include <cmath>

#include "framework/ModuleManager.h"
#include "shell/AudioPorts.h"
#include "shell/BarPosition.h"
#include "shell/BlockRunner.h"
#include "shell/CommandPost.h"
#include "shell/ControllerRouting.h"
#include "shell/EditorNotices.h"
#include "shell/HostTransport.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/MidiRouter.h"
#include "shell/ModuleTable.h"
#include "shell/NoteFreqTable.h"
#include "shell/NotePath.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/VoiceDriver.h"

int32_t InstrumentLink::NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  return parts_.notes.NoteOn(instrument, note, played);
}

void InstrumentLink::NoteOff(int32_t instrument, const NoteC_c& note) {
  parts_.notes.NoteOff(instrument, note);
}

void InstrumentLink::TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  parts_.notes.TriggerNote(instrument, note, played);
}

bool InstrumentLink::IsNoteForInstrument(int32_t instrument, const NoteC_c& note) {
  return parts_.midi.IsNoteForInstrument(instrument, note);
}

void InstrumentLink::FreeVoice(int32_t voice) {
  parts_.voices.FreeVoice(voice);
}

void InstrumentLink::StopInstrumentVoices(int32_t instrument) {
  parts_.voices.StopInstrumentVoices(instrument);
}

void InstrumentLink::ReleaseInstrumentNotes(int32_t instrument) {
  parts_.voices.ReleaseInstrumentNotes(instrument);
}

int32_t InstrumentLink::FirstVoiceOf(int32_t instrument) {
  return parts_.voices.FirstVoiceOf(instrument);
}

int32_t InstrumentLink::NextVoiceOf(int32_t instrument) {
  return parts_.voices.NextVoiceOf(instrument);
}

int32_t InstrumentLink::NextVoicesOf(int32_t instrument, bool first, int32_t* voices, ShellVoice_c** tones,
                                     int32_t max) {
  return parts_.voices.NextVoicesOf(instrument, first, voices, tones, max);
}

ShellVoice_c::Halves InstrumentLink::VoiceHalves() {
  return parts_.voices.VoiceHalves();
}

int32_t InstrumentLink::FindVoice(int32_t instrument, int32_t key, int32_t channel) {
  return parts_.voices.FindVoice(instrument, key, channel);
}

void InstrumentLink::RenderVoiceControl(int32_t voice, int32_t frames) {
  parts_.voices.RenderVoiceControl(voice, frames);
}

bool InstrumentLink::RenderVoiceAudio(int32_t voice, int32_t frames) {
  return parts_.voices.RenderVoiceAudio(voice, frames);
}

void InstrumentLink::SetVoiceChannelPressure(int32_t voice, float pressure) {
  parts_.voices.SetChannelPressure(voice, pressure);
}

void InstrumentLink::SetVoicePolyPressure(int32_t voice, float pressure) {
  parts_.voices.SetPolyPressure(voice, pressure);
}

void InstrumentLink::BeginPieceBuses(int32_t frames) {
  parts_.modules.BeginPieceBuses(frames);
}

void InstrumentLink::BeginVoiceBuses(int32_t frames) {
  parts_.modules.BeginVoiceBuses(frames);
}

void InstrumentLink::AdvanceInputPointers(int32_t frames) {
  parts_.ports.AdvanceInputPointers(frames);
}

bool InstrumentLink::PostIdleCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) {
  return parts_.post.PostIdleCommand(code, a, b, p1, p2, mode);
}

void InstrumentLink::HandleControllerInput(uint8_t status, uint8_t controller, uint8_t value) {
  parts_.controllers.HandleControllerInput(status, controller, value);
}

int32_t InstrumentLink::HandleSystemMessage(uint8_t status, uint8_t, uint8_t) {
  return parts_.controllers.HandleSystemMessage(status);
}

bool InstrumentLink::GetBarPosition(int32_t* barFrames, int32_t* position) {
  const BarPosition bar =
      BarPosition::FromTimeInfo(parts_.hooks.BarTimeInfo(), static_cast<double>(parts_.life.Rate()));
  if (barFrames != nullptr) *barFrames = bar.length;
  if (position != nullptr) *position = bar.position;
  return bar.playing;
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

void InstrumentLink::UpdateSequencerDisplay() {
  parts_.notices.StepDisplay();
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

void InstrumentLink::RunModuleFileCommand(Part_c* part, int32_t set, int32_t command, const char* moduleName) {
  parts_.moduleFiles.RunFileCommand(part, set, command, moduleName);
}
