// WAV files of 32-bit float samples, one channel per plug-in output; the
// reader also takes 16-bit PCM, for tests and input files made elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

struct WavData {
  uint32_t sampleRate = 0;
  std::vector<std::vector<float>> channels;
};

bool WriteWavFloat(const std::string& path, const WavData& wav, std::string& error);
bool ReadWav(const std::string& path, WavData& wav, std::string& error);

}  // namespace vsthost
