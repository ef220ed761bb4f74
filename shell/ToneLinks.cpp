/*
 * Provides the default halves that ByTable hands out: plain functions that forward to a voice's
 * own virtual RenderControl and RenderAudio.
 */
#include "shell/ToneLinks.h"

namespace {
void ControlByTable(ShellVoice_c& voice, int32_t frames) {
  voice.RenderControl(frames);
}

bool AudioByTable(ShellVoice_c& voice, int32_t frames) {
  return voice.RenderAudio(frames);
}
}  // namespace

ShellVoice_c::Halves ShellVoice_c::ByTable() {
  return {&ControlByTable, &AudioByTable};
}
