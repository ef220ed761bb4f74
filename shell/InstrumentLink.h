#pragma once
// InstrumentLink: the shell as its instruments, their arpeggiators and the
// voices see it. It implements what an instrument asks (InstrumentShell_i),
// what a voice asks (ToneShell_i) and what an arpeggiator asks
// (StepSeqShell_i), each call forwarded to the one part of the shell that
// does that job: the note path, the voices once placed, the router's zone
// test, the module table's buses, the host inputs, controller routing, the
// idle queue, the settings and tuning, the module-file manager and the
// editor's step display. The Synth hands this object, not itself, to every
// instrument, voice and arpeggiator, so none of them can reach the rest of
// the shell (its life cycle, parameter core, programs or host calls). The
// host's time information, which only the plug-in object can ask for, comes
// through InstrumentLinkHooks_i, which SynthHookRelay implements.
//
// Threads: as the interfaces say (the audio thread inside the block, apart
// from the step display and the module-file command). It keeps no state of
// its own. Lifetime: a part of the Synth (SynthParts), made after the parts it names.

#include <cstdint>

#include "shell/InstrumentShell.h"
#include "shell/StepSeqShell.h"
#include "shell/ToneLinks.h"

class AudioPorts;
class BlockRunner;
class CommandPost;
class ControllerRouting;
class EditorNotices;
class InstrumentSlots;
class LifeCycleState;
class MidiRouter;
class ModuleManager_c;
class ModuleTable_c;
class NoteFreqTable_c;
class NotePath;
class SynGlo_c;
class VoiceDriver;
struct VstTimeInfo;

class InstrumentLinkHooks_i {
 public:
  // One reading of the host's time information with the bar's fields
  // (signature, tempo, position, transport); null when the host gives none.
  virtual const VstTimeInfo* BarTimeInfo() = 0;

 protected:
  ~InstrumentLinkHooks_i() = default;
};

class InstrumentLink final : public InstrumentShell_i, public ToneShell_i, public StepSeqShell_i {
 public:
  // The parts each call goes to; all outlive the link.
  struct Parts {
    NotePath& notes;
    VoiceDriver& voices;
    const MidiRouter& midi;
    ModuleTable_c& modules;
    AudioPorts& ports;
    ControllerRouting& controllers;
    CommandPost& post;
    SynGlo_c& globals;
    SynGloIns_c& settings;
    const NoteFreqTable_c& tuning;
    const InstrumentSlots& instruments;
    ModuleManager_c& moduleFiles;
    const EditorNotices& notices;
    // The sample rate, and the frame of the current piece within the host's block.
    const LifeCycleState& life;
    const BlockRunner& blocks;
    InstrumentLinkHooks_i& hooks;
  };
  explicit InstrumentLink(const Parts& parts) : parts_(parts) {}
  InstrumentLink(const InstrumentLink&) = delete;
  InstrumentLink& operator=(const InstrumentLink&) = delete;

  // --- InstrumentShell_i ---------------------------------------------------------
  int32_t NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override;
  void NoteOff(int32_t instrument, const NoteC_c& note) override;
  void TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override;
  bool IsNoteForInstrument(int32_t instrument, const NoteC_c& note) override;
  void FreeVoice(int32_t voice) override;
  void StopInstrumentVoices(int32_t instrument) override;
  void ReleaseInstrumentNotes(int32_t instrument) override;
  int32_t FirstVoiceOf(int32_t instrument) override;
  int32_t NextVoiceOf(int32_t instrument) override;
  int32_t NextVoicesOf(int32_t instrument, bool first, int32_t* voices, ShellVoice_c** tones, int32_t max) override;
  ShellVoice_c::Halves VoiceHalves() override;
  int32_t FindVoice(int32_t instrument, int32_t key, int32_t channel) override;
  void RenderVoiceControl(int32_t voice, int32_t frames) override;
  bool RenderVoiceAudio(int32_t voice, int32_t frames) override;
  void SetVoiceChannelPressure(int32_t voice, float pressure) override;
  void SetVoicePolyPressure(int32_t voice, float pressure) override;
  void BeginPieceBuses(int32_t frames) override;
  void BeginVoiceBuses(int32_t frames) override;
  ModuleTable_c* GetVoiceBusTable() override { return &parts_.modules; }
  void AdvanceInputPointers(int32_t frames) override;
  bool PostIdleCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) override;
  void HandleControllerInput(uint8_t status, uint8_t controller, uint8_t value) override;
  int32_t HandleSystemMessage(uint8_t status, uint8_t data1, uint8_t data2) override;
  // Bar length and position in frames from one reading of the host's time
  // information; whether the transport plays.
  bool GetBarPosition(int32_t* barFrames, int32_t* position) override;
  SynGloIns_c& GetSynGloIns() override { return parts_.settings; }

  // --- ToneShell_i -------------------------------------------------------------
  // The instrument held to the table; without instruments, no bend.
  ToneNoteSettings NoteSettings(int32_t instrument) override;

  // --- StepSeqShell_i ------------------------------------------------------------
  void UpdateSequencerDisplay() override;
  // The first non-negligible step offset another instrument answers, else
  // the last answer (0 with one instrument).
  float GetStepSyncFromOthers(int32_t askingInstrument, int32_t resolution) override;
  // Tempo and bar position from one reading of the host's time information,
  // the position at the start of the piece that renders now (at a note-on).
  StepSeqHostTiming GetHostTiming() override;
  // Changes that reach it on the audio thread were already posted to the
  // idle side (Synth::IsFileParameter).
  void RunModuleFileCommand(Part_c* part, int32_t set, int32_t command, const char* moduleName) override;

 private:
  const Parts parts_;
};
