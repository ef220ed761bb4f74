// WAV files of 32-bit float samples, one channel per plug-in output; the
// reader also takes 16-bit PCM, for tests and input files made elsewhere.
//
// WavWriter streams: the header is written first for the exact frame count a
// render will make, so a size the format cannot hold is refused before any
// audio is rendered, and blocks go to the file as they come instead of
// piling up in memory. The file takes its name only once complete (see
// OutputFile): a failed render leaves what was at the path as it was.
#pragma once

#include <cstdint>
#include "tools/vsthost/OutputFile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vsthost {

// Six channels are front left, front right, centre, low frequency, back left
// and back right, in that order: the order of a 5.1 plug-in's outputs.
inline constexpr uint32_t kChannelMask51 = 0x3F;

struct WavData {
  uint32_t sampleRate = 0;
  // Speaker positions of an extensible header; 0 for a plain one.
  uint32_t channelMask = 0;
  std::vector<std::vector<float>> channels;
};

// The speaker mask a file of this many channels carries (0: none).
uint32_t ChannelMaskFor(std::size_t channels);

class WavWriter {
 public:
  WavWriter() = default;
  // A writer that was not closed drops its half-written file.
  ~WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file with the header of exactly `frames` frames.
  bool Open(const std::string& path, std::size_t channels, uint32_t sampleRate, uint64_t frames, std::string& error);
  // One block: `frames` samples of every channel.
  bool Write(const float* const* channels, std::size_t frames, std::string& error);
  // Fails unless every announced frame was written and reached the file;
  // then the file takes the path's name.
  bool Close(std::string& error);

 private:
  OutputFile out_;
  std::size_t channels_ = 0;
  uint64_t frames_ = 0;
  uint64_t written_ = 0;
  std::vector<char> bytes_;
};

bool WriteWavFloat(const std::string& path, const WavData& wav, std::string& error);
bool ReadWav(const std::string& path, WavData& wav, std::string& error);

}  // namespace vsthost
