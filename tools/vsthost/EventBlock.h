// A VstEvents list of MIDI events for one block, with room allocated up front
// so that filling it on the audio path allocates nothing.
#pragma once

#include "platform/vst/VstInterface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vsthost {

class EventBlock {
 public:
  explicit EventBlock(std::size_t capacity);

  void Clear();
  // False when the block is full.
  bool AddMidi(VstInt32 deltaFrames, const uint8_t* bytes, std::size_t size);
  std::size_t Count() const { return count_; }
  std::size_t Capacity() const { return midi_.size(); }
  VstEvents* Events() { return header_; }

 private:
  std::vector<VstMidiEvent> midi_;
  // VstEvents ends in a pointer array longer than its declared two entries.
  std::unique_ptr<unsigned char[]> storage_;
  VstEvents* header_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace vsthost
