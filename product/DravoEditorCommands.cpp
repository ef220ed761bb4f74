// The product's editor commands (stepping, clearing and resetting samples,
// the filter and page selectors, the batch re-save), the audition note and
// the envelope a SoundFont import hands over. The editor's command buttons
// call HandleEditorCommand on the editor's thread; codes that reach the idle
// queue without a meaning of their own arrive here too.
#include <algorithm>

#include "modulators/EnvADSFR.h"
#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/CommandPost.h"
#include "shell/EditorNotices.h"
#include "shell/ShellSideEffects.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"

namespace {

using namespace dravo_glo;

// The codes the editor's buttons send. Any other code goes on to Synth::HandleEditorCommand.
enum Command : int32_t {
  kNextSample = 2,
  kPreviousSample = 3,
  kClearSample = 4,
  kNextWavetableSource = 41,
  kPreviousWavetableSource = 42,
  kResetWavetable = 43,
  kFilter1Type = 92,
  kFilter2Type = 93,
  kEditPage = 94,
  kResaveFolder = 95,
};

// Slot codes 0 to 3 are the time-sample stores, 10 and 11 the multisample parts.
constexpr int32_t kLastSlot = 14;
constexpr int32_t kFirstMultisampleSlot = 10;
// Map indices the editor redraws: a time-sample store's "Filename" and a
// wavetable part's.
constexpr int32_t kTimeSampleNameEntry = 702;
constexpr int32_t kWavetableNameEntry = 738;
constexpr int32_t kAmpEnvelopeId = 50;

constexpr const char* kUnloadQuestion = "Do you want to unload the sample ?";
constexpr const char* kUnloadCaption = "Clear Sample";

}  // namespace

bool Dravo_c::HandleEditorCommand(int32_t code, int32_t slot, int32_t value, void* data) {
  HostCallScope call(*this);
  // Clamped so that every per-instrument read and write below uses a valid instrument index.
  const int32_t edit = std::clamp(Parts().SideEffects().GetEditInstrument(), 0, Parts().Config().instruments - 1);
  switch (code) {
    case kNextSample:
    case kPreviousSample:
    case kClearSample: {
      // A slot past the time-sample stores and outside the multisample range matches neither
      // branch below, and the command is still answered true.
      const int32_t s = std::clamp(slot, 0, kLastSlot);
      if (s < kLayers) {
        WaveRAM_c& store = timeSamples_[s];
        if (code == kClearSample) {
          // Answering no returns before the name entry is redrawn.
          if (!OsLib_c::AskYesNo(kUnloadQuestion, kUnloadCaption)) return true;
          store.SetText(0, WaveRAM_c::kFilename, "");
        } else {
          store.StepSampleFile(code == kNextSample, 0);
        }
        // The redrawn entry follows the store, so slot 2 redraws entry 704.
        Parts().Notices().UpdateEditorParameter(kTimeSampleNameEntry + s, true);
      } else if (s - kFirstMultisampleSlot >= 0 && s - kFirstMultisampleSlot < kLoopLayers) {
        const int32_t j = s - kFirstMultisampleSlot;
        WaveRAM2_c& part = multisamples_[j];
        // The zone acted on is the one the display shows for the edit instrument, clamped to the
        // part's zone count.
        const int32_t zone = std::clamp(globals_.GetInt(edit, kSampleShown[j]), 0, WaveRAM2_c::kZoneCount - 1);
        if (code == kClearSample) {
          if (!OsLib_c::AskYesNo(kUnloadQuestion, kUnloadCaption)) return true;
          part.SetText(0, WaveRAM2_c::ZoneParam(zone, WaveRAM2_c::kFilename), "");
          // Clearing a zone also zeroes its start and loop frames, so the emptied zone keeps no
          // positions from the old sample.
          for (int32_t field : {WaveRAM2_c::kStartFrame, WaveRAM2_c::kLoopStartFrame, WaveRAM2_c::kLoopEndFrame}) {
            part.SetInt(0, WaveRAM2_c::ZoneParam(zone, field), 0);
          }
        } else {
          part.StepZoneSampleFile(code == kNextSample, zone);
        }
        RefreshEditor();
      }
      return true;
    }
    case kNextWavetableSource:
    case kPreviousWavetableSource:
    case kResetWavetable: {
      // Here value picks the layer, and slot names the instrument, with -1 standing for the edit
      // instrument.
      const int32_t v = std::clamp(value, 0, kLayers - 1);
      if (code == kResetWavetable) {
        // Unlike sample clearing, a no answer still reaches the name redraw below.
        if (OsLib_c::AskYesNo(kUnloadQuestion, kUnloadCaption)) wavetables_[v].ResetToSine(slot == -1 ? edit : slot);
      } else {
        wavetables_[v].StepSampleFile(code == kNextWavetableSource);
      }
      Parts().Notices().UpdateEditorParameter(kWavetableNameEntry + v, true);
      return true;
    }
    case kFilter1Type:
    case kFilter2Type:
      // Code 92 writes path 0's kind and 93 writes path 1's, for the edit instrument. The value is
      // stored unclamped.
      globals_.SetInt(edit, kPathKind[code == kFilter1Type ? 0 : 1], value);
      RefreshEditor();
      return true;
    case kEditPage:
      // The page is stored in set 0 of SynGlo, not in the edit instrument's globals.
      Parts().GetSynGlo().SetInt(0, SynGlo_c::kEditPage, value);
      RefreshEditor();
      return true;
    case kResaveFolder:
      LoadNextPresetFile();
      return true;
    default:
      return Synth::HandleEditorCommand(code, slot, value, data);
  }
}

void Dravo_c::AuditionNote(int32_t /*instrument*/, const NoteC_c& note) {
  // The instrument argument is ignored. Key and velocity are clamped to 0..127, and a velocity of
  // 0 is posted with the last argument false.
  NoteC_c played(std::clamp<int32_t>(note.key, 0, 127), std::clamp<int32_t>(note.velocity, 0, 127), 0);
  Parts().Post().PostNote(0, played, played.velocity != 0);
}

void Dravo_c::ApplyImportedEnvelope(int32_t set, const ImportedEnvelope* envelope) {
  if (envelope == nullptr) return;
  // With no envelope, or no voice module with id 50, nothing changes.
  Part_c* amp = VoiceModule(kAmpEnvelopeId);
  if (amp == nullptr) return;
  // Stored as they come, clamped to each range; no change reaction.
  const struct {
    int32_t index;
    int32_t value;
  } fields[] = {{EnvADSFR_c::kATime, envelope->attackMs},
                {EnvADSFR_c::kDTime, envelope->decayMs},
                {EnvADSFR_c::kSLevel, envelope->sustain},
                {EnvADSFR_c::kRTime, envelope->releaseMs}};
  for (const auto& f : fields) {
    // Any field whose parameter the set lacks is skipped.
    if (Parameter_c* p = amp->GetParameter(set, f.index)) p->SetInt(f.value);
  }
}

const std::atomic<WaveSample_c*>* Dravo_c::GetShownSampleHolder(int32_t loopSampler) {
  // An index outside 0..kLoopLayers-1 gives nullptr instead of a holder.
  if (loopSampler < 0 || loopSampler >= kLoopLayers) return nullptr;
  return &displayedZoneSample_[loopSampler];
}
