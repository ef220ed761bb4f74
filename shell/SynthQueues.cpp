// What the Synth posts to its two command queues (CommandQueues: lanes and
// records) and what their records do. Queue A is drained by the block core
// on the audio thread; the idle queue by host idle, the editor's idle or the
// 25 ms timer (IdleSide), one drain at a time under the Synth lock. Each
// drain takes only the records present when it starts, so a handler that
// posts again cannot keep a drain running.
#include <cstring>

#include "platform/os/OsLib.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

bool Synth::PostCommand(bool toAudioQueue, char code, int16_t a, int16_t b, void* p1, void* p2, int mode) {
  const HoldData_c record = CommandQueues::Command(code, a, b, p1, p2);
  // Controller feedback means nothing before the first block has run.
  if (code == AudioQueueCommand::kControllerFeedback && processedSamples_.load() == 0) {
    ReleaseQueueRecord(record);
    return false;
  }
  return queues_.Push(toAudioQueue, record, mode, OnAudioSide());
}

bool Synth::PostIdleCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) {
  return PostCommand(false, code, a, b, p1, p2, mode);
}

bool Synth::PostAudioCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) {
  return PostCommand(true, code, a, b, p1, p2, mode);
}

bool Synth::PostNote(int16_t instrument, NoteC_c& note, bool noteOn) {
  const auto clamp = [](int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); };
  note.key = clamp(note.key, 0, 127);
  note.velocity = clamp(note.velocity, 0, 127);
  note.channel = clamp(note.channel, 0, 15);
  // A note-off keeps its release velocity.
  if (noteOn && !sysGlo_.GetBool(0, SysGlo_c::kPadVelocity) && note.velocity != 0) note.velocity = 127;
  return queues_.Push(true, CommandQueues::Note(AudioQueueCommand::kNote, instrument, note, noteOn),
                      CmdBuffer_c::kAppend, OnAudioSide());
}

bool Synth::PostErrorBox(const char* caption, const char* text) {
  char* copy = CopyQueueText(text);
  if (copy == nullptr) return false;
  // A dropped record gives its text back through the queue's release hook.
  return PostIdleCommand(IdleQueueCommand::kErrorBox, 0, 0, copy, const_cast<char*>(caption), CmdBuffer_c::kNewestWins);
}

void Synth::ProcessAudioCommand(const HoldData_c& record) {
  switch (record.code) {
    case 0:
      return;
    case AudioQueueCommand::kNote:
    case AudioQueueCommand::kReleaseNotes:
    case AudioQueueCommand::kControllerFeedback:
      HandleAudioRecord(record);
      return;
    case AudioQueueCommand::kApplyRoutes:
      if (record.a >= 0 && record.a < config_.instruments) patchBay_.ApplyRoutesForInstrument(record.a);
      return;
    default:
      // Work for the idle side that was posted on the audio side.
      PostIdleCommand(record.code, record.a, record.b, record.p1, nullptr, CmdBuffer_c::kAppend);
      return;
  }
}

void Synth::ProcessIdleCommand(HoldData_c& record) {
  switch (record.code) {
    case 0:
      return;
    case IdleQueueCommand::kLoadListedPreset:
    case IdleQueueCommand::kSelectPresetFolder:
    case IdleQueueCommand::kChangeProgram:
    case IdleQueueCommand::kInstrumentProgram:
    case IdleQueueCommand::kSelectBank:
    case IdleQueueCommand::kMidiProgram:
    case IdleQueueCommand::kMidiBank:
      HandleProgramRecord(record);
      return;
    case IdleQueueCommand::kEditInstrument:
      SelectEditInstrument(record.a);
      return;
    case IdleQueueCommand::kParameterValue: {
      // A file parameter moved on the audio thread: applied here instead.
      const float value = CommandQueues::ValueOf(record);
      const ParameterMap::Target target = parameterMap_.Lookup(record.b);
      if (target.owner != nullptr) SetParameterWithMirrors(record.b, target.owner, record.a, target.number, value);
      return;
    }
    case IdleQueueCommand::kHostParameterValue:
      SetParameterValue(record.a * config_.stride + record.b, CommandQueues::ValueOf(record));
      return;
    case IdleQueueCommand::kParameterReaction:
      OnParameterChanged(record.a, static_cast<Part_c*>(record.p1), record.b);
      return;
    case IdleQueueCommand::kLockedReaction:
      RunLockedReaction(record.a, static_cast<Part_c*>(record.p1), record.b);
      return;
    case IdleQueueCommand::kDisplayUpdate:
      RequestDisplayUpdate();
      return;
    case IdleQueueCommand::kOutputCount:
      PublishOutputCount();
      return;
    case IdleQueueCommand::kErrorBox:
      OsLib_c::ErrorBox(static_cast<const char*>(record.p2), static_cast<const char*>(record.p1));
      ReleaseQueueRecord(record);
      record.p1 = nullptr;
      return;
    default:
      HandleEditorCommand(record.code, record.a, record.b, record.p1);
      return;
  }
}

bool Synth::PostFileParameterChange(int32_t mapIndex, int32_t set, float value) {
  const HoldData_c record = CommandQueues::Value(IdleQueueCommand::kParameterValue, static_cast<int16_t>(set),
                                                  static_cast<int16_t>(mapIndex), value);
  // Every value in order: dropping a repeat of an older value would let the
  // one between them stand.
  return queues_.Push(false, record, CmdBuffer_c::kAppend, OnAudioSide());
}

bool Synth::PostHostParameterChange(int32_t hostIndex, float value) {
  const HoldData_c record =
      CommandQueues::Value(IdleQueueCommand::kHostParameterValue, static_cast<int16_t>(hostIndex / config_.stride),
                           static_cast<int16_t>(hostIndex % config_.stride), value);
  return queues_.Push(false, record, CmdBuffer_c::kAppend, OnAudioSide());
}

void Synth::ProcessIdleQueue() {
  LockGuard_c guard(synthLock_);
  const uint32_t now = OsLib_c::GetTimeMs();
  queues_.Idle().Drain([this](const HoldData_c& queued) {
    HoldData_c record = queued;
    ProcessIdleCommand(record);
  });
  idle_.Stamp(now);
}

VstInt32 Synth::fxIdle() {
  HostCallScope call(*this);
  ProcessIdleQueue();
  return 1;
}

void Synth::TimerTick(void* user, uint32_t message, uintptr_t timerId, uint32_t timeMs) {
  if (user != nullptr) static_cast<Synth*>(user)->fxIdle();
}
