/*
 * Holds host MIDI in two stages. Add copies an event into the ring, with a negative frame raised
 * to 0. TakeHandedIn moves ring events into the audio-thread array until capacity_ is reached.
 * Count adds the two stages together.
 */
#include "shell/PendingMidiList.h"

#include <new>

PendingMidiList::PendingMidiList(int32_t capacity) : handedIn_(capacity > 0 ? static_cast<size_t>(capacity) : 0) {
  if (capacity <= 0) return;
  taken_.reset(new (std::nothrow) Event[static_cast<size_t>(capacity)]);
  // If the allocation fails, capacity_ stays 0, so TakeHandedIn moves nothing and events stay in
  // the ring.
  if (taken_) capacity_ = capacity;
}

bool PendingMidiList::Add(int32_t frame, const uint8_t midi[4]) {
  Event event;
  event.frame = frame < 0 ? 0 : frame;
  for (int b = 0; b < 4; ++b) event.midi[b] = midi[b];
  return handedIn_.Push(event);
}

void PendingMidiList::TakeHandedIn() {
  Event event;
  while (takenCount_ < capacity_ && handedIn_.Pop(&event)) taken_[static_cast<size_t>(takenCount_++)] = event;
}

void PendingMidiList::Clear() {
  while (handedIn_.Pop(nullptr)) {}
  takenCount_ = 0;
}

int32_t PendingMidiList::Count() const {
  return takenCount_ + static_cast<int32_t>(handedIn_.Size());
}
