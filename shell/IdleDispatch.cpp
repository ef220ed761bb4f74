/*
 * Sends each record drained from the two command queues to whatever does its work, chosen by its
 * code; code 0 does nothing in either queue. Audio records that RunAudioRecord does not handle
 * itself are reposted to the idle queue through the post. RunIdleRecord splits idle records among
 * the hooks, the value core and the edit switch, and gives unknown codes to the editor.
 */
#include "shell/IdleDispatch.h"

#include "platform/os/OsLib.h"
#include "shell/AudioPatchBay.h"
#include "shell/CommandPost.h"
#include "shell/CommandQueues.h"
#include "shell/QueueCommand.h"

void IdleDispatch::RunAudioRecord(const HoldData_c& record) {
  switch (record.code) {
    case 0:
      return;
    case AudioQueueCommand::kNote:
    case AudioQueueCommand::kReleaseNotes:
    case AudioQueueCommand::kControllerFeedback:
      hooks_.HandleAudioRecord(record);
      return;
    case AudioQueueCommand::kApplyRoutes:
      // An instrument outside 0 to instruments_ - 1 is dropped: with instruments_ = 4, a record
      // with a = 4 or a = -1 applies nothing.
      if (record.a >= 0 && record.a < instruments_) patchBay_.ApplyRoutesForInstrument(record.a);
      return;
    default:
      // Work for the idle side that was posted on the audio side.
      post_.PostIdleCommand(record.code, record.a, record.b, record.p1, nullptr, CmdBuffer_c::kAppend);
      return;
  }
}

void IdleDispatch::RunIdleRecord(HoldData_c& record) {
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
      hooks_.HandleProgramRecord(record);
      return;
    case IdleQueueCommand::kEditInstrument:
      edit_.SelectEditInstrument(record.a);
      return;
    case IdleQueueCommand::kParameterValue:
      values_.SetMappedValue(record.a, record.b, CommandQueues::ValueOf(record));
      return;
    case IdleQueueCommand::kHostParameterValue:
      // a picks the instrument's block of host indices and b the entry within it: with stride 100,
      // a = 2 and b = 7 give index 207.
      values_.SetParameterValue(record.a * stride_ + record.b, CommandQueues::ValueOf(record));
      return;
    case IdleQueueCommand::kParameterReaction:
      hooks_.OnParameterChanged(record.a, static_cast<Part_c*>(record.p1), record.b);
      return;
    case IdleQueueCommand::kLockedReaction:
      values_.RunReaction(record.a, static_cast<Part_c*>(record.p1), record.b);
      return;
    case IdleQueueCommand::kDisplayUpdate:
      hooks_.RequestDisplayUpdate();
      return;
    case IdleQueueCommand::kOutputCount:
      hooks_.PublishOutputCount();
      return;
    case IdleQueueCommand::kErrorBox:
      OsLib_c::ErrorBox(static_cast<const char*>(record.p2), static_cast<const char*>(record.p1));
      // After the box returns, the record is released, and p1 is nulled so that the record no
      // longer points at what was released.
      ReleaseQueueRecord(record);
      record.p1 = nullptr;
      return;
    default:
      hooks_.HandleEditorCommand(record.code, record.a, record.b, record.p1);
      return;
  }
}
