/*
 * Builds the records the two command queues carry. It pushes each record into the audio or idle
 * queue, through the block lane when the caller is on the audio side and through the normal push
 * otherwise.
 */
#include "shell/CommandQueues.h"

#include <cstring>

#include "shell/QueueCommand.h"

CommandQueues::CommandQueues()
    : audio_(CmdBuffer_c::kShellCapacity, &ReleaseQueueRecord, 1),
      idle_(CmdBuffer_c::kShellCapacity, &ReleaseQueueRecord, 1) {}

bool CommandQueues::Push(bool toAudio, const HoldData_c& record, int mode, bool fromAudioSide) {
  CmdBuffer_c& queue = toAudio ? audio_ : idle_;
  return fromAudioSide ? queue.PushFromLane(kBlockLane, &record, mode) : queue.Push(&record, mode);
}

HoldData_c CommandQueues::Command(char code, int16_t a, int16_t b, void* p1, void* p2) {
  HoldData_c record;
  record.code = code;
  record.a = a;
  record.b = b;
  record.p1 = p1;
  record.p2 = p2;
  return record;
}

HoldData_c CommandQueues::Note(char code, int16_t instrument, const NoteC_c& note, bool on) {
  HoldData_c record;
  record.code = code;
  record.a = instrument;
  // The status is the note-on or note-off byte plus the channel: a note-on on channel 3 gives
  // 0x93.
  record.midi[0] = static_cast<uint8_t>((on ? 0x90 : 0x80) + note.channel);
  record.midi[1] = static_cast<uint8_t>(note.key);
  record.midi[2] = static_cast<uint8_t>(note.velocity);
  return record;
}

HoldData_c CommandQueues::Value(char code, int16_t a, int16_t b, float value) {
  HoldData_c record;
  record.code = code;
  record.a = a;
  record.b = b;
  // The float's bytes are copied unchanged, and ValueOf copies them back.
  std::memcpy(record.midi, &value, sizeof value);
  return record;
}

float CommandQueues::ValueOf(const HoldData_c& record) {
  float value = 0.0f;
  std::memcpy(&value, record.midi, sizeof value);
  return value;
}
