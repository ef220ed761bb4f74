// PresetFile: the preset file (.fxp, chunk form). A 60-byte header of
// big-endian words ("CcnK", a byte size written as 0, "FPCh", format version
// 1, the plug-in's id, preset version 1, 1, a 28-byte zero-padded name, the
// chunk's byte count n), then the n bytes of the program chunk.
//
// A preset file is outside input: it must be a regular file within a limit,
// carry both magic words, an accepted id and a byte count that the file
// really holds, before anything is allocated for the chunk. A file whose
// magic words stand in the other byte order is read in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace presetfile {

constexpr int32_t kHeaderBytes = 60;
constexpr int32_t kNameBytes = 28;
// The largest file read: a program chunk never reaches the bank's limit.
constexpr int64_t kMaxFileBytes = 4000000 + kHeaderBytes;

enum class Result { kOk, kNoFile, kNotPreset, kForeign, kBadSize };

// The whole file: header and chunk. False without memory or for n <= 0.
bool Build(int32_t uniqueId, const char* name, const void* chunk, int32_t n, std::vector<uint8_t>& out);

// Accepts a four-character code (as read big-endian) for the id field.
using AcceptFn = bool (*)(void* user, int32_t code);

// Checks a file's bytes; on kOk *chunk and *n name the chunk inside them.
Result Parse(const uint8_t* data, size_t size, AcceptFn accept, void* user, const uint8_t** chunk, int32_t* n);

// Reads a regular file of at most kMaxFileBytes and parses it; on kOk the
// chunk's bytes are in out.
Result Read(const char* path, AcceptFn accept, void* user, std::vector<uint8_t>& out);

}  // namespace presetfile
