/*
 * Writes and reads WAV files. WavWriter::Open builds the whole header for a fixed frame count,
 * either the plain float format or the extensible one with a speaker mask when ChannelMaskFor
 * gives one. It refuses sizes the 32-bit RIFF fields cannot hold. Write appends interleaved
 * little-endian float samples, and Close commits the OutputFile only when exactly the announced
 * frames were written. WriteWavFloat runs that open-write-close sequence over in-memory channels
 * in fixed slices, while ReadWav walks the RIFF chunks of a file held in memory and decodes 32-bit
 * float or 16-bit PCM samples into floats.
 */
#include "tools/vsthost/WavFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vsthost {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The IEEE float sub-format: the float tag followed by the fixed tail every
// sub-format GUID of the extensible header shares.
constexpr unsigned char kSubFormatFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian, least significant byte first: 44100 (0xAC44) becomes the bytes 44 AC 00 00.
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFFu));
  out.push_back(static_cast<char>(v >> 8));
}

// Reads little-endian whatever the host's byte order, the counterpart of Put32.
uint32_t Get32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t Get16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// Only six channels get a mask; every other count is written with the plain header.
uint32_t ChannelMaskFor(std::size_t channels) {
  return channels == 6 ? kChannelMask51 : 0;
}

bool WavWriter::Open(const std::string& path, std::size_t channels, uint32_t sampleRate, uint64_t frames,
                     std::string& error) {
  out_.Discard();
  // The header's channel count field is 16 bits wide.
  if (channels == 0 || channels > 0xFFFF) {
    error = "cannot write " + path + ": no channels";
    return false;
  }
  // Computed in 64 bits. With at most 65535 channels and, as checked next, at most 0xFFFFFFFF/4
  // frames, it cannot wrap, and the fact chunk's 32-bit frame count stays exact.
  const uint64_t dataBytes = frames * channels * 4;
  // RIFF sizes are 32 bits; leave room for the headers.
  if (frames > 0xFFFFFFFFu / 4 || dataBytes > 0xFFFFFF00u) {
    error = "cannot write " + path + ": " + std::to_string(frames) + " frames of " + std::to_string(channels) +
            " channels are too long for a WAV file";
    return false;
  }
  const uint32_t mask = ChannelMaskFor(channels);
  // Players place channels by the mask only in the extensible format, whose
  // sub-format names the sample type the plain header's tag would.
  const uint32_t fmtBytes = mask != 0 ? 40 : 18;
  std::string head;
  head += "RIFF";
  // The RIFF size counts everything after its own 8 bytes: "WAVE", the fmt chunk, the 12-byte fact
  // chunk, the data header and the samples. For 44100 stereo frames with the plain header that is
  // 4 + 26 + 12 + 8 + 352800 = 352850.
  Put32(head, static_cast<uint32_t>(4 + (8 + fmtBytes) + (8 + 4) + 8 + dataBytes));
  head += "WAVEfmt ";
  Put32(head, fmtBytes);
  Put16(head, mask != 0 ? kFormatExtensible : kFormatFloat);
  Put16(head, static_cast<uint16_t>(channels));
  Put32(head, sampleRate);
  // The rate is widened to 64 bits so the product is formed without 32-bit wraparound before the
  // cast.
  Put32(head, static_cast<uint32_t>(uint64_t{sampleRate} * channels * 4));
  Put16(head, static_cast<uint16_t>(channels * 4));
  Put16(head, 32);
  if (mask != 0) {
    // Extension size 22 covers what follows: valid bits (2 bytes), mask (4) and the 16-byte
    // sub-format.
    Put16(head, 22);
    Put16(head, 32);  // every bit of each sample is valid
    Put32(head, mask);
    head.append(reinterpret_cast<const char*>(kSubFormatFloat), sizeof kSubFormatFloat);
  } else {
    // The plain 18-byte fmt body ends with an extension size of 0.
    Put16(head, 0);
  }
  // Non-PCM formats carry a fact chunk with the frame count.
  head += "fact";
  Put32(head, 4);
  Put32(head, static_cast<uint32_t>(frames));
  head += "data";
  Put32(head, static_cast<uint32_t>(dataBytes));

  // The header is built and checked before the file is created, so a refused size touches nothing
  // at the path. The members are set only once the file is open.
  if (!out_.Open(path, error)) return false;
  channels_ = channels;
  frames_ = frames;
  written_ = 0;
  // Discarding leaves no partial file and closes out_, which makes any later Write or Close fail.
  if (!out_.Write(head.data(), head.size(), error)) {
    out_.Discard();
    return false;
  }
  return true;
}

bool WavWriter::Write(const float* const* channels, std::size_t frames, std::string& error) {
  // Uses a subtraction rather than written_ + frames so the test cannot wrap; written_ never
  // exceeds frames_. The open test also catches a writer discarded after an earlier failure.
  if (!out_.IsOpen() || frames > frames_ - written_) {
    error = "cannot write " + out_.Path() + ": more frames than announced";
    return false;
  }
  // bytes_ is reused across blocks, so it grows to the largest block and then stays there.
  bytes_.resize(frames * channels_ * 4);
  char* p = bytes_.data();
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels_; ++c) {
      uint32_t bits = 0;
      // The float's bits are copied with memcpy and written least significant byte first, frame by
      // frame across channels. The file therefore holds the little-endian floats the header
      // announces on any host.
      std::memcpy(&bits, &channels[c][f], 4);
      for (int i = 0; i < 4; ++i) *p++ = static_cast<char>((bits >> (8 * i)) & 0xFFu);
    }
  }
  if (!out_.Write(bytes_.data(), bytes_.size(), error)) {
    out_.Discard();
    return false;
  }
  written_ += frames;
  return true;
}

bool WavWriter::Close(std::string& error) {
  if (!out_.IsOpen()) {
    error = "cannot write " + out_.Path() + ": not open";
    return false;
  }
  // A short render is discarded rather than committed under a header announcing frames that are
  // not there.
  if (written_ != frames_) {
    error = "cannot write " + out_.Path() + ": " + std::to_string(written_) + " of " + std::to_string(frames_) +
            " frames rendered";
    out_.Discard();
    return false;
  }
  return out_.Commit(error);
}

bool WriteWavFloat(const std::string& path, const WavData& wav, std::string& error) {
  const std::size_t channels = wav.channels.size();
  // Zero channels means zero frames; Open then refuses with its channel message.
  const std::size_t frames = channels > 0 ? wav.channels[0].size() : 0;
  for (const auto& c : wav.channels) {
    if (c.size() != frames) {
      error = "cannot write " + path + ": channels differ in length";
      return false;
    }
  }
  WavWriter writer;
  if (!writer.Open(path, channels, wav.sampleRate, frames, error)) return false;
  std::vector<const float*> pointers;
  constexpr std::size_t kFramesPerWrite = 4096;
  // Slices of 4096 frames with a shorter last one: 10000 frames go out as 4096, 4096 and 1808. A
  // failed Write returns at once without closing the writer.
  for (std::size_t start = 0; start < frames; start += kFramesPerWrite) {
    pointers.clear();
    for (const auto& c : wav.channels) pointers.push_back(c.data() + start);
    if (!writer.Write(pointers.data(), std::min(kFramesPerWrite, frames - start), error)) return false;
  }
  return writer.Close(error);
}

bool ReadWav(const std::string& path, WavData& wav, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  // Reads the whole file into memory.
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = path + " is not a WAV file";
    return false;
  }
  uint16_t format = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  uint32_t mask = 0;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t pos = 12;
  // Each chunk has a 4-byte id, a 32-bit size, the body and a pad byte when the size is odd. have
  // clamps the size to the bytes present, so a truncated data chunk yields what exists. A later
  // fmt or data chunk replaces an earlier one.
  while (bytes.size() - pos >= 8) {
    const unsigned char* chunk = bytes.data() + pos;
    const std::size_t size = Get32(chunk + 4);
    const std::size_t room = bytes.size() - pos - 8;
    const std::size_t have = size < room ? size : room;
    // A fmt chunk shorter than 16 bytes is ignored. Field offsets from the chunk start: tag at 8,
    // channels at 10, rate at 12, bits at 22.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && have >= 16) {
      format = Get16(chunk + 8);
      channels = Get16(chunk + 10);
      rate = Get32(chunk + 12);
      bits = Get16(chunk + 22);
      // In the extensible header the mask sits at 28 and the sub-format at 32. Only the 14 bytes
      // after the sub-format's first two are compared with the shared tail; those first two become
      // the format, so extensible PCM or float reads like the plain header.
      if (format == kFormatExtensible && have >= 40 && std::memcmp(chunk + 34, kSubFormatFloat + 2, 14) == 0) {
        mask = Get32(chunk + 28);
        format = Get16(chunk + 32);
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = have;
    }
    // A chunk that reaches or passes the end of the file is the last one read.
    if (size >= room) break;
    pos += 8 + size + (size & 1u);
  }
  const bool isFloat = format == kFormatFloat && bits == 32;
  const bool isPcm16 = format == kFormatPcm && bits == 16;
  // Only 32-bit float and 16-bit PCM are decoded; a file without a data chunk or with zero
  // channels is refused too.
  if (data == nullptr || channels == 0 || (!isFloat && !isPcm16)) {
    error = path + ": unsupported WAV format";
    return false;
  }
  const std::size_t width = bits / 8u;
  // A partial trailing frame is dropped: 1003 bytes of 16-bit stereo give 250 frames.
  const std::size_t frames = dataSize / (width * channels);
  WavData result;
  result.sampleRate = rate;
  result.channelMask = mask;
  result.channels.assign(channels, std::vector<float>(frames));
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) {
      const unsigned char* p = data + (f * channels + c) * width;
      if (isFloat) {
        const uint32_t v = Get32(p);
        std::memcpy(&result.channels[c][f], &v, 4);
      } else {
        // The sign of the 16-bit value is restored before scaling: -32768 becomes -1.0 and 32767
        // about 0.99997.
        result.channels[c][f] = static_cast<int16_t>(Get16(p)) / 32768.0f;
      }
    }
  }
  // wav is replaced only on success; on failure it keeps its old contents.
  wav = std::move(result);
  return true;
}

}  // namespace vsthost
