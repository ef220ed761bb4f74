// The lines of a voice that a sustained note's audio half reads first
// (ShellVoice_c::AudioLines), for the shell to fetch the next voice's while
// one voice renders. Found by tracing the addresses the audio half of a held
// default-program note reads, less the lines its control half has just
// read (the filters' first lines, the streams it wrote, the modulator
// outputs): the oscillator of layer 1, the first balance, the saturations
// and the ladder pair, and the voice's own line of active modules.
//
// Offsets within the voice object, the same for every voice: whatever a
// note start, a program or a module change does, they stay inside the
// voice. A layout change only makes them fetch other lines of the same
// modules, which costs time, never a wrong value: they are only prefetched.
#include <cstddef>

#include "product/DravoTone.h"

#pragma GCC diagnostic push
// The members' places in this one class, as its own compiler lays it out.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const ShellVoice_c::AudioLines* DravoTone_c::GetAudioLines() const {
  constexpr size_t kOscillator = offsetof(DravoTone_c, oscillator_);
  constexpr size_t kBalance = offsetof(DravoTone_c, balance_);
  constexpr size_t kSaturation = offsetof(DravoTone_c, saturation_);
  constexpr size_t kLadder = offsetof(DravoTone_c, classicFilter_);
  constexpr size_t kLadder2 = kLadder + sizeof(FilterMoogSI_c);
  static constexpr AudioLines kLines = {{
      kOscillator + 0x30,
      kOscillator + 0xe8,
      kOscillator + 0x128,
      kOscillator + 0x168,
      kBalance + 0x30,
      kBalance + 0xe8,
      kSaturation + 0xe8,
      kLadder,
      kLadder + 0x118,
      kLadder2 + 0x118,
      offsetof(DravoTone_c, activeGenerator_),
  }};
  static_assert(sizeof(kLines.offset) / sizeof(kLines.offset[0]) == kAudioLines);
  return &kLines;
}
#pragma GCC diagnostic pop
