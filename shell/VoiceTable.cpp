#include "shell/VoiceTable.h"

#include <new>

void VoiceTable::InitGains(int32_t count) {
  if (count < 0) return;
  // One spare entry, as the slots keep one.
  gains_ = std::make_unique<float[]>(static_cast<size_t>(count) + 1);
  for (int32_t v = 0; v <= count; ++v) gains_[static_cast<size_t>(v)] = 1.0f;
  gainCount_ = count;
}

bool VoiceTable::Allocate(int32_t count) {
  Free();
  if (count < 0) return false;
  // One extra entry, as the original kept; only the first count are used.
  slots_.reset(new (std::nothrow) ShellVoice_c*[static_cast<size_t>(count) + 1]());
  if (!slots_) return false;
  count_ = count;
  return true;
}

void VoiceTable::Free() {
  slots_.reset();
  count_ = 0;
  halves_ = ShellVoice_c::ByTable();
  noHalvesYet_ = true;
}

bool VoiceTable::Set(int32_t voice, ShellVoice_c* tone) {
  if (!slots_ || voice < 0 || voice >= count_) return false;
  slots_[static_cast<size_t>(voice)] = tone;
  if (tone != nullptr) {
    const ShellVoice_c::Halves halves = tone->GetHalves();
    // Voices of different kinds go through their own tables from then on.
    halves_ = noHalvesYet_ || halves == halves_ ? halves : ShellVoice_c::ByTable();
    noHalvesYet_ = false;
  }
  return true;
}

ShellVoice_c* VoiceTable::Get(int32_t voice) const {
  // Count() is never negative: one unsigned test covers both ends.
  if (static_cast<uint32_t>(voice) >= static_cast<uint32_t>(Count())) return nullptr;
  return slots_[static_cast<size_t>(voice)];
}

void VoiceTable::SetLayerGain(int32_t voice, float gain) {
  if (gains_ && voice >= 0 && voice < gainCount_) gains_[static_cast<size_t>(voice)] = gain;
}

float VoiceTable::LayerGain(int32_t voice) const {
  if (!gains_ || voice < 0 || voice >= gainCount_) return 0.0f;
  return gains_[static_cast<size_t>(voice)];
}
