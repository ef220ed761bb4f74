#include "tools/vsthost/WavFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vsthost {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFFu));
  out.push_back(static_cast<char>(v >> 8));
}

uint32_t Get32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t Get16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool WriteWavFloat(const std::string& path, const WavData& wav, std::string& error) {
  const std::size_t channels = wav.channels.size();
  const std::size_t frames = channels > 0 ? wav.channels[0].size() : 0;
  if (channels == 0 || channels > 0xFFFF) {
    error = "cannot write " + path + ": no channels";
    return false;
  }
  for (const auto& c : wav.channels) {
    if (c.size() != frames) {
      error = "cannot write " + path + ": channels differ in length";
      return false;
    }
  }
  const uint64_t dataBytes = uint64_t{frames} * channels * 4;
  // RIFF sizes are 32 bits; leave room for the headers.
  if (dataBytes > 0xFFFFFF00u) {
    error = "cannot write " + path + ": too long for a WAV file";
    return false;
  }
  std::string head;
  head += "RIFF";
  Put32(head, static_cast<uint32_t>(4 + (8 + 18) + (8 + 4) + 8 + dataBytes));
  head += "WAVEfmt ";
  Put32(head, 18);
  Put16(head, kFormatFloat);
  Put16(head, static_cast<uint16_t>(channels));
  Put32(head, wav.sampleRate);
  Put32(head, static_cast<uint32_t>(wav.sampleRate * channels * 4));
  Put16(head, static_cast<uint16_t>(channels * 4));
  Put16(head, 32);
  Put16(head, 0);
  // Non-PCM formats carry a fact chunk with the frame count.
  head += "fact";
  Put32(head, 4);
  Put32(head, static_cast<uint32_t>(frames));
  head += "data";
  Put32(head, static_cast<uint32_t>(dataBytes));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::vector<char> block;
  constexpr std::size_t kFramesPerWrite = 4096;
  block.reserve(kFramesPerWrite * channels * 4);
  for (std::size_t start = 0; start < frames; start += kFramesPerWrite) {
    block.clear();
    const std::size_t stop = std::min(frames, start + kFramesPerWrite);
    for (std::size_t f = start; f < stop; ++f) {
      for (std::size_t c = 0; c < channels; ++c) {
        uint32_t bits = 0;
        std::memcpy(&bits, &wav.channels[c][f], 4);
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
      }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  if (!out.flush()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ReadWav(const std::string& path, WavData& wav, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = path + " is not a WAV file";
    return false;
  }
  uint16_t format = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t pos = 12;
  while (bytes.size() - pos >= 8) {
    const unsigned char* chunk = bytes.data() + pos;
    const std::size_t size = Get32(chunk + 4);
    const std::size_t room = bytes.size() - pos - 8;
    const std::size_t have = size < room ? size : room;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && have >= 16) {
      format = Get16(chunk + 8);
      channels = Get16(chunk + 10);
      rate = Get32(chunk + 12);
      bits = Get16(chunk + 22);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = have;
    }
    if (size >= room) break;
    pos += 8 + size + (size & 1u);
  }
  const bool isFloat = format == kFormatFloat && bits == 32;
  const bool isPcm16 = format == kFormatPcm && bits == 16;
  if (data == nullptr || channels == 0 || (!isFloat && !isPcm16)) {
    error = path + ": unsupported WAV format";
    return false;
  }
  const std::size_t width = bits / 8u;
  const std::size_t frames = dataSize / (width * channels);
  WavData result;
  result.sampleRate = rate;
  result.channels.assign(channels, std::vector<float>(frames));
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) {
      const unsigned char* p = data + (f * channels + c) * width;
      if (isFloat) {
        const uint32_t v = Get32(p);
        std::memcpy(&result.channels[c][f], &v, 4);
      } else {
        result.channels[c][f] = static_cast<int16_t>(Get16(p)) / 32768.0f;
      }
    }
  }
  wav = std::move(result);
  return true;
}

}  // namespace vsthost
