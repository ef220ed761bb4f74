#include "shell/CommandPost.h"

#include <algorithm>

#include "shell/QueueCommand.h"
#include "shell/SynthThreadState.h"
#include "shell/SysGlo.h"

bool CommandPost::Push(bool toAudioQueue, const HoldData_c& record, int mode) {
  const SynthThreadState* state = FindThreadState(owner_);
  return queues_.Push(toAudioQueue, record, mode, state != nullptr && state->audioSide);
}

bool CommandPost::PostCommand(bool toAudioQueue, char code, int16_t a, int16_t b, void* p1, void* p2, int mode) {
  const HoldData_c record = CommandQueues::Command(code, a, b, p1, p2);
  // Controller feedback means nothing before the first block has run.
  if (code == AudioQueueCommand::kControllerFeedback && life_.ProcessedSamples() == 0) {
    ReleaseQueueRecord(record);
    return false;
  }
  return Push(toAudioQueue, record, mode);
}

bool CommandPost::PostNote(int16_t instrument, NoteC_c& note, bool noteOn) {
  note.key = std::clamp<int32_t>(note.key, 0, 127);
  note.velocity = std::clamp<int32_t>(note.velocity, 0, 127);
  note.channel = std::clamp<int32_t>(note.channel, 0, 15);
  // A note-off keeps its release velocity.
  if (noteOn && !sysGlo_.GetBool(0, SysGlo_c::kPadVelocity) && note.velocity != 0) note.velocity = 127;
  return Push(true, CommandQueues::Note(AudioQueueCommand::kNote, instrument, note, noteOn), CmdBuffer_c::kAppend);
}

bool CommandPost::PostErrorBox(const char* caption, const char* text) {
  char* copy = CopyQueueText(text);
  if (copy == nullptr) return false;
  // A dropped record gives its text back through the queue's release hook.
  return PostIdleCommand(IdleQueueCommand::kErrorBox, 0, 0, copy, const_cast<char*>(caption), CmdBuffer_c::kNewestWins);
}

bool CommandPost::PostFileParameterChange(int32_t mapIndex, int32_t set, float value) {
  const HoldData_c record = CommandQueues::Value(IdleQueueCommand::kParameterValue, static_cast<int16_t>(set),
                                                 static_cast<int16_t>(mapIndex), value);
  // Every value in order: dropping a repeat of an older value would let the
  // one between them stand.
  return Push(false, record, CmdBuffer_c::kAppend);
}

bool CommandPost::PostHostParameterChange(int32_t hostIndex, float value) {
  const HoldData_c record =
      CommandQueues::Value(IdleQueueCommand::kHostParameterValue, static_cast<int16_t>(hostIndex / stride_),
                           static_cast<int16_t>(hostIndex % stride_), value);
  return Push(false, record, CmdBuffer_c::kAppend);
}
