/*
 * Keeps the range rules of the two note records: keys and velocities 0..127 (a note-on needs
 * velocity 1..127) and channels 0..15, with each NoteC_c check or clamp doing the base fields
 * first. Set and SetWithChannel store and then clamp through the virtual Limit, so a channel
 * record clamps its channel as well.
 */
#include "framework/Note.h"

#include <algorithm>

namespace {

bool InRange(int32_t v, int32_t lo, int32_t hi) {
  return v >= lo && v <= hi;
}

}  // namespace

Note_c& Note_c::SetWithChannel(int32_t, int32_t, int32_t) {
  return *this;
}

Note_c& Note_c::Set(int32_t k, int32_t v) {
  key = k;
  velocity = v;
  Limit();
  return *this;
}

void Note_c::Clear() {
  key = -1;
  velocity = -1;
}

bool Note_c::IsValidNoteOn() const {
  return InRange(key, 0, 127) && InRange(velocity, 1, 127);
}

bool Note_c::IsValid() const {
  return InRange(key, 0, 127) && InRange(velocity, 0, 127);
}

void Note_c::ClampNoteOn() {
  key = std::clamp(key, 0, 127);
  velocity = std::clamp(velocity, 1, 127);
}

void Note_c::Clamp() {
  key = std::clamp(key, 0, 127);
  velocity = std::clamp(velocity, 0, 127);
}

void Note_c::LimitNoteOn() {
  ClampNoteOn();
}

// Limit reaches the virtual Clamp, so Set(130, 0) leaves key 127 and velocity 0; IsValidNoteOn
// then fails until ClampNoteOn lifts velocity to 1.
void Note_c::Limit() {
  Clamp();
}

Note_c& NoteC_c::SetWithChannel(int32_t k, int32_t v, int32_t ch) {
  key = k;
  velocity = v;
  channel = ch;
  Limit();
  return *this;
}

Note_c& NoteC_c::Set(int32_t k, int32_t v) {
  return Note_c::Set(k, v);
}

void NoteC_c::Clear() {
  Note_c::Clear();
  channel = -1;
}

bool NoteC_c::IsValidNoteOn() const {
  return Note_c::IsValidNoteOn() && InRange(channel, 0, 15);
}

bool NoteC_c::IsValid() const {
  return Note_c::IsValid() && InRange(channel, 0, 15);
}

void NoteC_c::ClampNoteOn() {
  Note_c::ClampNoteOn();
  channel = std::clamp(channel, 0, 15);
}

void NoteC_c::Clamp() {
  Note_c::Clamp();
  channel = std::clamp(channel, 0, 15);
}
