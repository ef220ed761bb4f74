// Sample file formats: WAV, AIFF/AIFC and the raw float files (.Q9W plain,
// .Q9X integrated) decoded into a plain record, and WAV (24-bit PCM) and raw
// float written from channel arrays.
//
// The readers know nothing of the sample classes: they fill a DecodedSample,
// which the sample copies into its own buffers. Every reader works on a
// ByteSource, so the same code reads files and memory (fuzzers, tests). All
// sizes and offsets are 64-bit and checked against the bytes really present
// before anything is allocated; a read that fails leaves the record empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "waves/SampleFileCodes.h"

class Disk_c;

namespace samplefile {

// What a reader found. Channel vectors hold exactly `frames` values each,
// in -1..1 for integer data; non-finite input values are stored as 0.
struct DecodedSample {
  std::vector<float> channel[2];  // channel[1] is empty for mono data
  int32_t frames = 0;
  uint16_t channels = 0;      // 1 or 2 after a successful read
  int16_t bitsPerSample = 0;  // 8..64; 24 for raw float, 16 for LoadPcm16
  int32_t sampleRate = -1;    // > 0 after a successful read
  int16_t blockAlign = -1;    // from the WAV "fmt "; -1: the format has none
  int32_t dataBytes = 0;      // size of the sample data in the file
  bool aifc = false;
  bool bigEndian = false;
  bool floatData = false;
  bool integrated = false;  // .Q9X: the data hold the running sum
  // Loop points found in the file. Each is valid only when its has-flag is
  // set (a sample keeps its own loop points otherwise); loopFromFile is the
  // sample's loop-from-file flag.
  bool hasLoopStart = false;
  bool hasLoopEnd = false;
  int32_t loopStart = 0;
  int32_t loopEnd = 0;
  bool loopFromFile = false;

  // Back to the state of a fresh record, memory released.
  void Reset();
};

// Random-access bytes of one file or memory block.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // False unless all count bytes at offset were read.
  virtual bool Read(uint64_t offset, void* dest, size_t count) = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* dest, size_t count) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// --- readers: the frame count (> 0) or a negative code (SampleFileCodes.h);
// out is reset first and stays empty on failure ---
int32_t ReadWav(ByteSource& source, DecodedSample& out);
int32_t ReadAiff(ByteSource& source, DecodedSample& out);
int32_t ReadRawFloat(ByteSource& source, DecodedSample& out);
int32_t ReadWav(const void* data, size_t size, DecodedSample& out);
int32_t ReadAiff(const void* data, size_t size, DecodedSample& out);
int32_t ReadRawFloat(const void* data, size_t size, DecodedSample& out);

// Readers by path (through Disk_c; paths over 318 characters do not open:
// kNotOpen).
int32_t ReadWavFile(const char* path, DecodedSample& out);
int32_t ReadAiffFile(const char* path, DecodedSample& out);
int32_t ReadRawFloatFile(const char* path, DecodedSample& out);

enum class FileKind { kNone, kWav, kAiff, kRawFloat, kRawFloatIntegrated };
// By the end of the path, ignoring case: "WAV", "Q9W", "Q9X", "AIF", or the
// last four "AIFF". Anything else (".aifc" and paths under three characters
// included) is kNone.
FileKind KindFromPath(const char* path);

// The sample's LoadFile: picks the reader by KindFromPath, marks .Q9X data
// integrated. The frame count (> 0) or a negative code; kUnknownType for
// paths of no known kind, kNoFrames for a file that decodes to no frames.
int32_t ReadSampleFile(const char* path, DecodedSample& out);

// The SoundFont importer's mono 16-bit little-endian data: count samples of
// 2 bytes each. False (out empty) for a null array, count <= 0 or no memory.
// The sample rate stays -1: the caller knows it.
bool DecodePcm16(const uint8_t* bytes, int32_t count, DecodedSample& out);

// --- writers: the frame count or a negative code (SampleFileCodes.h).
// second is used only when channels is 2. Files always hold the data in the
// order given: the caller unreverses first. A file is written under a
// temporary name beside path and moved there once whole (StagedFile_c), so a
// failed write leaves path as it was; a path holding anything but a regular
// file is refused (kNotOpen). The To forms write into a file the caller
// opened and leave it open. ---
// 24-bit integer PCM, values clamped to -1..1 (non-finite as 0).
int32_t WriteWav(const char* path, const float* first, const float* second, int32_t channels, int32_t frames,
                 int32_t sampleRate);
// Raw float header and each channel whole, values as they are in memory.
int32_t WriteRawFloat(const char* path, const float* first, const float* second, int32_t channels, int32_t frames,
                      int32_t sampleRate);
int32_t WriteWavTo(Disk_c& disk, const float* first, const float* second, int32_t channels, int32_t frames,
                   int32_t sampleRate);
// The path forms' way: write (a To form) into a staged file beside path,
// moved onto path once whole; failedCode when the finished file does not
// reach the disk.
int32_t WriteStaged(const char* path, int32_t failedCode, const std::function<int32_t(Disk_c&)>& write);
int32_t WriteRawFloatTo(Disk_c& disk, const float* first, const float* second, int32_t channels, int32_t frames,
                        int32_t sampleRate);

}  // namespace samplefile
