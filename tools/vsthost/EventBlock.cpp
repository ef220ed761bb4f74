/*
 * Keeps a fixed pool of MIDI events and one aligned VstEvents header whose trailing pointer array
 * is sized for that pool. AddMidi fills the next slot and Clear resets the count, so refilling
 * allocates nothing. The list returned by Events points into this object.
 */
#include "tools/vsthost/EventBlock.h"

#include <cstring>
#include <new>

namespace vsthost {

// A capacity of 0 is raised to 1 so that at least one slot always exists.
EventBlock::EventBlock(std::size_t capacity) : midi_(capacity > 0 ? capacity : 1) {
  // Room is made for one pointer per slot plus the two the struct declares; a capacity of 64
  // reserves the header offset plus 66 pointers.
  const std::size_t bytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * (midi_.size() + 2);
  storage_ = std::make_unique<unsigned char[]>(bytes + alignof(VstEvents));
  void* raw = storage_.get();
  std::size_t space = bytes + alignof(VstEvents);
  raw = std::align(alignof(VstEvents), bytes, raw, space);
  header_ = new (raw) VstEvents{};
  Clear();
}

void EventBlock::Clear() {
  count_ = 0;
  header_->numEvents = 0;
  header_->reserved = 0;
}

bool EventBlock::AddMidi(VstInt32 deltaFrames, const uint8_t* bytes, std::size_t size) {
  if (count_ >= midi_.size()) return false;
  VstMidiEvent& e = midi_[count_];
  e = VstMidiEvent{};
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent);
  e.deltaFrames = deltaFrames;
  // At most three bytes are copied, and shorter messages keep zeros from the reset above.
  for (std::size_t i = 0; i < size && i < 3; ++i) e.midiData[i] = static_cast<char>(bytes[i]);
  // The array is written past its declared two entries: that is its layout.
  VstEvent** list =
      reinterpret_cast<VstEvent**>(reinterpret_cast<unsigned char*>(header_) + offsetof(VstEvents, events));
  list[count_] = reinterpret_cast<VstEvent*>(&e);
  ++count_;
  header_->numEvents = static_cast<VstInt32>(count_);
  return true;
}

}  // namespace vsthost
