// Byte builders for WAV and AIFF files made by hand (loop chunks, byte
// orders and damage sox cannot produce), temporary folders, and sox runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace sftest {

using Bytes = std::vector<uint8_t>;

void PutId(Bytes& b, const char* id);
void PutLe16(Bytes& b, uint32_t v);
void PutLe32(Bytes& b, uint32_t v);
void PutBe16(Bytes& b, uint32_t v);
void PutBe32(Bytes& b, uint32_t v);
void Append(Bytes& b, const Bytes& more);

// A chunk with its id, size and body, plus the pad byte of an odd body.
Bytes Chunk(const char* id, const Bytes& body, bool bigEndian);

// --- WAV ---
Bytes Riff(const std::vector<Bytes>& chunks);
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
Bytes SmplBody(uint32_t loops, uint32_t start, uint32_t end);
Bytes CueBody(const std::vector<std::pair<uint32_t, uint32_t>>& idAndOffset);
Bytes PlayListBody(uint32_t cueId, uint32_t length);
// Interleaved 16-bit little-endian values.
Bytes Pcm16(const std::vector<int16_t>& values);

// --- AIFF ---
Bytes Form(const char* type, const std::vector<Bytes>& chunks);
Bytes Extended80(uint32_t rate);
// compression null: a plain AIFF "COMM" of 18 bytes.
Bytes CommBody(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate, const char* compression);
Bytes SsndBody(const Bytes& data, uint32_t offset = 0);
Bytes InstBody(int16_t mode, int16_t beginId, int16_t endId);
Bytes MarkBody(const std::vector<std::pair<int16_t, uint32_t>>& idAndPosition);

// --- files ---
using TempDir = testsupport::TempDir;

bool WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
bool HaveSox();
// Runs sox with the arguments (a shell word list); true on exit status 0.
bool RunSox(const std::string& arguments);

}  // namespace sftest
