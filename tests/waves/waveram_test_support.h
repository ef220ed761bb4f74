// Helpers of the sample and slot tests: a temporary folder, small sample files
// written byte by byte (so the tests do not depend on the writers they
// check), and a scripted message sink.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/MessageSink.h"
#include "tests/support/TempDir.h"

namespace wavetest {

using TempDir = testsupport::TempDir;

inline void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The start of a WAV file in the extensible format (format tag 0xFFFE): a
// 40-byte "fmt " chunk and no data.
inline std::string ExtensibleWavHeader() {
  std::string s = "RIFF";
  Put32(s, 4 + 8 + 40);
  s += "WAVEfmt ";
  Put32(s, 40);
  Put16(s, 0xFFFE);
  Put16(s, 2);
  Put32(s, 48000);
  Put32(s, 48000 * 8);
  Put16(s, 8);
  Put16(s, 32);
  s.append(24, '\0');
  return s;
}

inline int16_t ToPcm16(float x) {
  if (x > 1.0f) x = 1.0f;
  if (x < -1.0f) x = -1.0f;
  return static_cast<int16_t>(x < 0 ? x * 32768.0f : x * 32767.0f);
}

// A 16-bit PCM WAV of one or two channels.
inline bool WriteWav16(const std::string& path, const std::vector<std::vector<float>>& channels, int rate) {
  const uint32_t n = static_cast<uint32_t>(channels.at(0).size());
  const uint32_t ch = static_cast<uint32_t>(channels.size());
  std::string s = "RIFF";
  Put32(s, 36 + n * ch * 2);
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, ch);
  Put32(s, static_cast<uint32_t>(rate));
  Put32(s, static_cast<uint32_t>(rate) * ch * 2);
  Put16(s, ch * 2);
  Put16(s, 16);
  s += "data";
  Put32(s, n * ch * 2);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < ch; ++c) Put16(s, static_cast<uint16_t>(ToPcm16(channels[c][i])));
  return WriteBytes(path, s);
}

// A raw float file (.Q9W/.Q9X layout): 40-byte header, then each channel whole.
inline bool WriteRawFloat(const std::string& path, const std::vector<std::vector<float>>& channels, int rate) {
  const uint32_t n = static_cast<uint32_t>(channels.at(0).size());
  const uint32_t ch = static_cast<uint32_t>(channels.size());
  const uint32_t bytes = n * ch * 4;
  std::string s(8, '\0');
  s.push_back(static_cast<char>(bytes / 1000000));
  s.push_back(static_cast<char>(bytes % 1000000 / 10000));
  s.push_back(static_cast<char>(bytes % 10000 / 100));
  s.push_back(static_cast<char>(bytes % 100));
  s.push_back(static_cast<char>(ch));
  s.push_back(static_cast<char>(rate / 10000));
  s.push_back(static_cast<char>(rate % 10000 / 100));
  s.push_back(static_cast<char>(rate % 100));
  s.append(24, '\0');
  for (const auto& c : channels) s.append(reinterpret_cast<const char*>(c.data()), c.size() * sizeof(float));
  return WriteBytes(path, s);
}

inline std::vector<float> Sine(int frames, double period, float level, float offset = 0.0f) {
  std::vector<float> x(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    x[static_cast<size_t>(i)] = offset + level * static_cast<float>(std::sin(2.0 * M_PI * i / period));
  return x;
}

// Records error boxes and answers questions with a scripted answer.
class ScriptedSink : public platform::MessageSink {
 public:
  ScriptedSink() { previous_ = platform::SetMessageSink(this); }
  ~ScriptedSink() override { platform::SetMessageSink(previous_); }
  int ErrorBox(const char* caption, const char* text) override {
    errors.push_back({caption ? caption : "", text ? text : ""});
    return 1;
  }
  bool AskYesNo(const char* text, const char* caption) override {
    questions.push_back({text ? text : "", caption ? caption : ""});
    return answer;
  }
  struct Box {
    std::string first;
    std::string second;
  };
  std::vector<Box> errors;     // caption, text
  std::vector<Box> questions;  // text, caption
  bool answer = false;

 private:
  platform::MessageSink* previous_ = nullptr;
};

}  // namespace wavetest
