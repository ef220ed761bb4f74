/*
 * Drives the voice pool by pairing the poly note table (notes_: which slot holds which
 * instrument's note) with the voice table (voices_: the voice object in each slot). Walks hand
 * back a slot's index and its object together. Freeing or killing a slot reports the owner's new
 * note count through hooks_. Releasing held notes goes back through hooks_ one note at a time, so
 * the instrument plays each note-off itself.
 */
#include "shell/VoiceDriver.h"

#include <emmintrin.h>

#include <cstring>

#include "shell/EditorNotices.h"
#include "shell/PolyNoteTable.h"
#include "shell/VoiceTable.h"

// The walk also yields the voice's key, which these callers drop.
int32_t VoiceDriver::FirstVoiceOf(int32_t instrument) {
  int32_t key = -1;
  return notes_.FirstVoiceOf(instrument, key);
}

int32_t VoiceDriver::NextVoiceOf(int32_t instrument) {
  int32_t key = -1;
  return notes_.NextVoiceOf(instrument, key);
}

int32_t VoiceDriver::NextVoicesOf(int32_t instrument, bool first, int32_t* voices, ShellVoice_c** tones, int32_t max) {
  // VoiceTable::Get in one pass with the walk, the table's fields in locals;
  // where every slot has its place in the voice table, without its test.
  ShellVoice_c* const* objects = voices_.Slots();
  const auto objectCount = static_cast<uint32_t>(voices_.Count());
  constexpr int32_t kRun = PolyNoteTable_c::kWalkRun;
  static_assert(kRun == 8);
  // When the voice table holds at least as many objects as there are note slots, every slot index
  // is in range, so objects[slot] needs no bounds test.
  if (objectCount >= static_cast<uint32_t>(notes_.GetSlotCount())) {
    return notes_.WalkGroup(
        instrument, first, max,
        [=](int32_t n, int32_t slot) {
          voices[n] = slot;
          tones[n] = objects[slot];
        },
        // A whole run: its slots count up from the first, its objects lie
        // side by side in the voice table.
        [=](int32_t n, int32_t base) {
          // A run of eight consecutive slots starting at base: for base 16 the two unaligned
          // four-lane stores write 16 to 23, and the copy takes objects[16] to objects[23].
          const __m128i from = _mm_set1_epi32(base);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(voices + n), _mm_add_epi32(from, _mm_setr_epi32(0, 1, 2, 3)));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(voices + n + 4), _mm_add_epi32(from, _mm_setr_epi32(4, 5, 6, 7)));
          std::memcpy(tones + n, objects + base, kRun * sizeof(ShellVoice_c*));
        });
  }
  const auto put = [=](int32_t n, int32_t slot) {
    voices[n] = slot;
    // A slot past the voice table gets a null object: with 24 objects, slot 30 yields null.
    tones[n] = static_cast<uint32_t>(slot) < objectCount ? objects[slot] : nullptr;
  };
  return notes_.WalkGroup(instrument, first, max, put, [=](int32_t n, int32_t base) {
    // Runs fall back to the tested per-slot path here.
    for (int32_t k = 0; k < kRun; ++k) put(n + k, base + k);
  });
}

ShellVoice_c::Halves VoiceDriver::VoiceHalves() {
  // The cached lines are looked up again only when the shared halves differ from the last ones
  // seen.
  ShellVoice_c::Halves halves = voices_.SharedHalves();
  // Asked once per piece: the voice's function table (its first line) is
  // read only when the halves moved. The calls through each voice's table
  // name no class, so no lines.
  if (halves != linesOf_) [[unlikely]] {
    linesOf_ = halves;
    lines_ = nullptr;
    // Halves that go through each voice's table have no lines. Otherwise the first present voice
    // supplies them; an empty table leaves them null.
    for (int32_t v = 0; v < voices_.Count() && halves != ShellVoice_c::ByTable(); ++v) {
      if (const ShellVoice_c* voice = voices_.Get(v)) {
        lines_ = voice->GetAudioLines();
        break;
      }
    }
  }
  // Every call sets the cached lines on the returned halves.
  halves.lines = lines_;
  return halves;
}

int32_t VoiceDriver::FindVoice(int32_t instrument, int32_t key, int32_t channel) const {
  return notes_.FindVoice(instrument, key, channel);
}

float VoiceDriver::LayerGain(int32_t voice) const {
  return voices_.LayerGain(voice);
}

void VoiceDriver::FreeVoice(int32_t voice) {
  const VoiceSlot* slot = notes_.FreeSlot(voice);
  // A negative instrument marks a slot without an owner, so there is no count to update.
  if (slot != nullptr && slot->instrument >= 0) hooks_.UpdateNotesOn(slot->instrument);
}

void VoiceDriver::KillVoice(int32_t voice) {
  const VoiceSlot* slot = notes_.KillSlot(voice);
  if (slot == nullptr) return;
  if (slot->instrument >= 0) hooks_.UpdateNotesOn(slot->instrument);
  // Unlike FreeVoice, killing also cuts the voice's sound short with a fast release.
  if (ShellVoice_c* tone = voices_.Get(voice)) tone->FastRelease();
}

void VoiceDriver::RenderVoiceControl(int32_t voice, int32_t frames) {
  if (ShellVoice_c* tone = voices_.Get(voice)) tone->RenderControl(frames);
}

bool VoiceDriver::RenderVoiceAudio(int32_t voice, int32_t frames) {
  // Reporting an empty slot finished lets the instrument free it.
  ShellVoice_c* tone = voices_.Get(voice);
  return tone == nullptr || tone->RenderAudio(frames);
}

void VoiceDriver::SetChannelPressure(int32_t voice, float pressure) {
  if (ShellVoice_c* tone = voices_.Get(voice)) tone->SetChannelPressure(pressure);
}

void VoiceDriver::SetPolyPressure(int32_t voice, float pressure) {
  if (ShellVoice_c* tone = voices_.Get(voice)) tone->SetPolyPressure(pressure);
}

// Each of the instrument's slots is reported to the editor as a zero-velocity note, then freed at
// once, with no release stage.
void VoiceDriver::StopInstrumentVoices(int32_t instrument) {
  for (int32_t v = 0; v < notes_.GetSlotCount(); ++v) {
    int32_t key = -1;
    if (!notes_.IsSlotOf(v, instrument, key)) continue;
    NoteC_c note;
    notes_.GetSlotNote(v, note);
    notices_.Note(NoteC_c(note.key, 0, note.channel));
    FreeVoice(v);
  }
}

void VoiceDriver::ReleaseInstrumentNotes(int32_t instrument) {
  ReleaseHeld(instrument, instrument);
}

void VoiceDriver::ReleaseAllHeldNotes() {
  // The inclusive range 0 to instruments_ - 1 covers every instrument; with no instruments it is
  // empty.
  ReleaseHeld(0, instruments_ - 1);
  notices_.ClearNotes();
}

void VoiceDriver::ReleaseHeld(int32_t first, int32_t last) {
  for (int32_t v = 0; v < notes_.GetSlotCount(); ++v) {
    int32_t owner = -1;
    int32_t key = -1;
    // Only held slots whose owner lies in the inclusive range first to last are released.
    if (!notes_.GetHeldSlot(v, owner, key) || owner < first || owner > last) continue;
    NoteC_c note;
    notes_.GetSlotNote(v, note);
    // The hook receives the slot's stored note and plays its note-off.
    hooks_.ReleaseHeldNote(owner, note);
  }
}
