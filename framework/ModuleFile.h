// ModuleFile: a file holding one parameter-set block exactly as
// ParaSet_c::WriteChunk writes it (type id, byte size, current set, records).
// Module files are outside input: the size word must cover the header, fit the
// file and stay below a sane maximum, and the type id must be the module's,
// before anything is handed to the parameter set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace modulefile {

// The largest block a module file may hold. The biggest module set (64 sample
// zones with two paths each) needs well under 64 KiB; 1 MiB leaves room for
// growth and keeps a damaged size word from allocating without bound.
constexpr int32_t kMaxBlockBytes = 1 << 20;
// Type id, size and current set.
constexpr int32_t kHeaderBytes = 12;

int32_t ReadWord(const uint8_t* bytes);

// The block's byte size when the data start a block of the given module class
// that the data hold whole; 0 otherwise.
int32_t CheckBlock(const uint8_t* data, size_t size, int32_t typeId);

// Reads the block of a module file; false (out emptied) when the file does not
// open or CheckBlock refuses it.
bool ReadBlock(const char* path, int32_t typeId, std::vector<uint8_t>& out);

// Writes the bytes to a temporary file beside the path and renames it over the
// path, so a failed write never leaves a cut file behind. False when any step
// failed or the path holds something other than a regular file; the old file
// (if any) is then untouched.
bool WriteFileAtomically(const char* path, const void* data, size_t size);

}  // namespace modulefile
