// Instrument_c: incoming notes, transposition, mono mode with its key table,
// and all-notes-off.
#include <cstdint>

#include "platform/os/OsLib.h"
#include "shell/Instrument.h"

namespace {
// Highest sounding note; transposed notes fold back by octaves below it.
constexpr int32_t kTopSoundingNote = 120;

// Stamps are a wrapping count of arrivals: a is later than b when the
// difference, read as signed, is positive.
bool IsLater(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(a - b) > 0;
}
}  // namespace

int32_t Instrument_c::SoundingKey(int32_t key) const {
  int64_t n = static_cast<int64_t>(key) + transpose_.load(std::memory_order_relaxed);
  if (n > kTopSoundingNote) n -= 12 * ((n - kTopSoundingNote + 11) / 12);
  if (n < 0) n += 12 * ((-n + 11) / 12);
  return static_cast<int32_t>(n);
}

void Instrument_c::NoteOn(const NoteC_c& note) {
  AlignSyncPhases(note);
  StartNote(note, note);
}

void Instrument_c::NoteOff(const NoteC_c& note) {
  if (IsSustainDown(note.channel) && HoldNoteOff(note)) return;
  StopNote(note);
}

int32_t Instrument_c::StartNote(const NoteC_c& note, const NoteC_c& played) {
  if (!shell_.Bound()) return -1;
  if (!active_.load(std::memory_order_relaxed)) {
    active_.store(true, std::memory_order_relaxed);
    // No smoothing from values that went stale while the instrument slept.
    for (int32_t c = 0; c < kControllers; ++c) current_[c] = target_[c];
  }
  const int32_t n = SoundingKey(note.key);
  int32_t velocity = note.velocity;
  int32_t voice = -1;
  if (directStart_) {
    shell_.notes->TriggerNote(index_, NoteC_c(n, velocity, note.channel), played);
  } else {
    if (mono_.load(std::memory_order_relaxed)) {
      if (legato_.load(std::memory_order_relaxed)) velocity = GetLegatoVelocity(note);
      if (note.key >= 0 && note.key < kKeys) {
        if (++keyOrder_ == kNoStamp) ++keyOrder_;
        keyStamp_[note.key] = keyOrder_;
        keyNote_[note.key] = NoteC_c(n, velocity, note.channel);
      }
    }
    voice = shell_.notes->NoteOn(index_, NoteC_c(n, velocity, note.channel), played);
  }
  alternatingSign_ = -alternatingSign_;
  return voice;
}

void Instrument_c::StopNote(const NoteC_c& note) {
  if (!shell_.Bound()) return;
  if (mono_.load(std::memory_order_relaxed)) {
    MonoNoteOff(note);
    return;
  }
  shell_.notes->NoteOff(index_, NoteC_c(SoundingKey(note.key), note.velocity, note.channel));
}

void Instrument_c::MonoNoteOff(const NoteC_c& note) {
  if (!shell_.Bound()) return;
  const int32_t k = note.key;
  const bool keyValid = k >= 0 && k < kKeys;
  // The most recent other held key; on equal stamps the lower key wins.
  int32_t latest = -1;
  for (int32_t key = 0; key < kKeys; ++key) {
    if (key == k || keyStamp_[key] == kNoStamp) continue;
    if (latest < 0 || IsLater(keyStamp_[key], keyStamp_[latest])) latest = key;
  }
  if (latest >= 0 && keyValid && keyStamp_[k] != kNoStamp && !IsLater(keyStamp_[latest], keyStamp_[k])) {
    // The released key was the newest: the one held before it sounds again.
    const NoteC_c again = keyNote_[latest];
    shell_.notes->NoteOn(index_, again, again);
  }
  shell_.notes->NoteOff(index_, NoteC_c(SoundingKey(k), note.velocity, note.channel));
  ClearKey(note);
}

int32_t Instrument_c::GetLegatoVelocity(const NoteC_c& note) {
  for (int32_t key = 0; key < kKeys; ++key) {
    if (keyStamp_[key] != kNoStamp) return keyNote_[key].velocity;
  }
  return note.velocity;
}

void Instrument_c::ClearKey(const NoteC_c& note) {
  if (note.key < 0 || note.key >= kKeys) return;
  keyStamp_[note.key] = kNoStamp;
  keyNote_[note.key].Clear();
}

void Instrument_c::AllNotesOff(int32_t channel) {
  if (!shell_.Bound()) return;
  shell_.voices->ReleaseInstrumentNotes(index_);
  if (channel >= kChannels) {
    for (int32_t ch = 0; ch < kChannels; ++ch) AllNotesOff(ch);
    return;
  }
  if (channel < 0) return;
  if (sustain_[channel]) ReleaseSustainedNotes(channel);
  sustain_[channel] = false;
}

void Instrument_c::AllNotesOffAndReset() {
  AllNotesOff(kChannels);
  ResetState();
}

// Phases re-align to the transport only where an align switch is on; nothing
// turns one on, so the hook stays for the sequencer variant.
void Instrument_c::AlignSyncPhases(const NoteC_c& /*note*/) {}
