// The two command queues and the idle side. Queue A is drained by the block
// core on the audio thread; the idle queue by host idle, the editor's idle or
// the 25 ms timer, one drain at a time under the Synth lock. Each drain takes
// only the records present when it starts, so a handler that posts again
// cannot keep a drain running. What the audio side posts (the block, or a
// host call on the audio thread) goes through each queue's block lane, so
// the audio thread never waits for a producer lock; the host calls its
// audio thread makes never overlap its blocks, so the lane keeps its one
// producer.
#include <cstring>

#include "platform/os/OsLib.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

namespace {

// The block posts through its own lane and never waits for the producer lock.
bool PushRecord(CmdBuffer_c& queue, const HoldData_c& record, int mode, bool fromBlock) {
  return fromBlock ? queue.PushFromLane(Synth::kBlockLane, &record, mode) : queue.Push(&record, mode);
}

}  // namespace

bool Synth::PostCommand(bool toAudioQueue, char code, int16_t a, int16_t b, void* p1, void* p2, int mode) {
  HoldData_c record;
  record.code = code;
  record.a = a;
  record.b = b;
  record.p1 = p1;
  record.p2 = p2;
  // Controller feedback means nothing before the first block has run.
  if (code == AudioQueueCommand::kControllerFeedback && processedSamples_.load() == 0) {
    ReleaseQueueRecord(record);
    return false;
  }
  return PushRecord(toAudioQueue ? audioQueue_ : idleQueue_, record, mode, OnAudioSide());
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
  HoldData_c record;
  record.code = AudioQueueCommand::kNote;
  record.a = instrument;
  record.midi[0] = static_cast<uint8_t>((noteOn ? 0x90 : 0x80) + note.channel);
  record.midi[1] = static_cast<uint8_t>(note.key);
  record.midi[2] = static_cast<uint8_t>(note.velocity);
  return PushRecord(audioQueue_, record, CmdBuffer_c::kAppend, OnAudioSide());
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
      float value = 0.0f;
      std::memcpy(&value, record.midi, sizeof value);
      const ParameterMap::Target target = parameterMap_.Lookup(record.b);
      if (target.owner != nullptr) SetParameterWithMirrors(record.b, target.owner, record.a, target.number, value);
      return;
    }
    case IdleQueueCommand::kHostParameterValue: {
      float value = 0.0f;
      std::memcpy(&value, record.midi, sizeof value);
      SetParameterValue(record.a * config_.stride + record.b, value);
      return;
    }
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
  HoldData_c record;
  record.code = IdleQueueCommand::kParameterValue;
  record.a = static_cast<int16_t>(set);
  record.b = static_cast<int16_t>(mapIndex);
  std::memcpy(record.midi, &value, sizeof value);
  // Every value in order: dropping a repeat of an older value would let the
  // one between them stand.
  return PushRecord(idleQueue_, record, CmdBuffer_c::kAppend, OnAudioSide());
}

bool Synth::PostHostParameterChange(int32_t hostIndex, float value) {
  HoldData_c record;
  record.code = IdleQueueCommand::kHostParameterValue;
  record.a = static_cast<int16_t>(hostIndex / config_.stride);
  record.b = static_cast<int16_t>(hostIndex % config_.stride);
  std::memcpy(record.midi, &value, sizeof value);
  return PushRecord(idleQueue_, record, CmdBuffer_c::kAppend, OnAudioSide());
}

void Synth::ProcessIdleQueue() {
  LockGuard_c guard(synthLock_);
  const uint32_t now = OsLib_c::GetTimeMs();
  idleQueue_.Drain([this](const HoldData_c& queued) {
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
