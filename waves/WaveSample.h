// WaveSample_c: one loaded sample, one or two channels of float data with the
// format facts of its file, the zone, loop and play-window fields the stores
// write, its identity and sharing record and a lock of its own.
//
// Threads: the GUI/main side loads, edits and shares a sample while holding
// lock_ (blocking); the generators on the audio thread read the public fields
// directly, but only inside lock_.TryEnter(), and skip a busy sample for the
// block. The operations that move arrays between samples (borrowing, private
// copies, hand-overs) take the locks of every sample whose fields they change,
// so a generator never sees a half-moved buffer.
//
// Sharing work (loads, edits, hand-overs) of samples that share must come from
// one thread at a time, as the shell's idle queue and GUI thread provide.
//
// Sharing: a borrowed sample plays the arrays of its source (the lender). Each
// lender keeps a list of its borrowers, so before it edits or frees its arrays
// every borrower gets a copy of its own (or the arrays) first, also for samples
// no store is bound to. A store that binds its samples (BindOwner) gets the
// share notices first and may move them in its own order.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/Lock.h"
#include "waves/SampleInfo.h"
#include "waves/WaveBase.h"

class Disk_c;

class WaveSample_c : public WaveBase_c {
 public:
  WaveSample_c();
  ~WaveSample_c() override;

  // --- data life ---
  // Releases the data (a lent buffer goes to its borrowers first, a borrowed
  // one is left to its lender); true when there was a channel array.
  bool Clear();
  bool HasData() const { return frameCount_ > 0 && data1_ != nullptr; }
  // False only for a sample that never held data, which a player may then
  // pass by without taking its lock (the mark is set, once for good, before
  // the first data is there; tests that set data1_ themselves set it too).
  bool MayHoldData() const { return mayHoldData_.load(std::memory_order_acquire); }
  void MarkMayHoldData() { mayHoldData_.store(true, std::memory_order_release); }
  // A private copy of another sample's data and format fields (this sample
  // cleared first). Zone, loop, gain and play fields are copied too. False
  // (and empty) when the other holds no data or memory runs out.
  bool CopyFrom(const WaveSample_c& other);

  // --- edits (all start by taking the data out of any sharing) ---
  void Reverse(bool reversed);
  // Reversal of running-sum data: the result is the running sum of the
  // reversed signal. Applying it twice restores the data.
  void ReverseIntegrated(bool reversed);
  void MixToMono();
  // Keeps frames start..end; nothing when the range is not inside the data.
  void Crop(int32_t start, int32_t end);
  // Moves position to the nearest upward zero crossing of the first channel
  // (integrated data: a local minimum of the running sum), the lower frame at
  // equal distance; frame 0 always qualifies.
  void SnapToZeroCrossing(bool integratedMode, bool bothDirections, int32_t& position) const;
  // Negative frames leave the field as it is.
  void SetPlayStart(int32_t frame);
  void SetPlayEnd(int32_t frame);

  // --- files (WAV, AIFF/AIFC, raw float .Q9W/.Q9X) ---
  // Chooses the reader by the path's ending, ignoring case: "wav", "q9w",
  // "q9x" (data marked integrated), "aif", "aiff". On failure the sample is
  // left empty.
  bool LoadFile(const char* path);
  // What the last LoadFile read: its frame count or the reader's negative code.
  int32_t LoadResult() const { return loadResult_; }
  // Frame count read, or a negative error code; the sample is empty on failure.
  int32_t ReadWav(const char* path);
  int32_t ReadAiff(const char* path);
  int32_t ReadRawFloat(const char* path);
  // Mono little-endian 16-bit data from memory (SoundFont zones).
  bool LoadPcm16(const uint8_t* bytes, int32_t sampleCount);
  // Writers: frame count written or a negative code. WriteXxx writes the
  // arrays as they are; SaveXxx writes them unreversed and leaves the sample as
  // it was.
  int32_t WriteWav(const char* path);
  int32_t WriteRawFloat(const char* path);
  int32_t SaveWav(const char* path);
  int32_t SaveRawFloat(const char* path);
  // SaveRawFloat into a file the caller opened (a staged copy).
  int32_t SaveRawFloatTo(Disk_c& disk);

  // --- sharing ---
  // Takes identity code and name from the record and the store that receives
  // this sample's share notices (null: none). A sample that holds or shares
  // data keeps its share state and name. A store unbinds its samples before
  // they are destroyed, so their last notices do not reach a store half gone.
  void BindOwner(const SampleInfo_c& identity, WaveBase_c* owner);
  // Before an edit or a release: no other sample keeps using these arrays,
  // and this sample no longer uses another's. The sample ends up own.
  void DetachShare() override;
  // Plays the source's arrays from now on (a borrowed source is followed to its
  // lender). The source becomes lent.
  void BorrowFrom(WaveSample_c* source);
  // A borrower's own copy of the arrays; a failed allocation leaves it empty.
  void MakePrivateCopy();
  // Same file, same direction, and the other holds data of its own.
  bool IsSameSample(const WaveSample_c& other) const;
  WaveBase_c* GetOwner() const { return owner_; }
  int32_t GetBorrowerCount() const;

  // Every channel array of a sample comes from here (Part_c::AllocBuffer unless
  // replaced). Tests install a failing allocator to reach the out-of-memory
  // paths; returns the previous one. Not for use while samples are in use.
  using ArrayAllocator = float* (*)(int32_t frames);
  static ArrayAllocator SetArrayAllocator(ArrayAllocator allocator);
  static float* AllocArray(int32_t frames);

  // --- fields the stores write and the generators read (see the top) ---
  Lock_c lock_;
  std::atomic<bool> mayHoldData_{false};
  SampleInfo_c info_;
  uint16_t channelCount_ = 0;
  int16_t bitsPerSample_ = 0;
  int32_t sampleRate_ = -1;
  float* data1_ = nullptr;   // first (or only) channel
  float* data2_ = nullptr;   // second channel of a stereo sample
  float rootPeriod_ = 0.0f;  // frames per cycle at the root pitch
  int32_t frameCount_ = 0;
  bool integrated_ = false;  // the arrays hold the running sum of the signal
  float rootFrequency_ = -1.0f;
  int32_t keyLow_ = 0;
  int32_t keyHigh_ = 127;
  int32_t velocityLow_ = 1;
  int32_t velocityHigh_ = 127;
  int32_t loopStart_ = 0;
  int32_t loopEnd_ = 0;
  int32_t loopModRange_ = 0;
  float gain_ = 1.0f;
  bool loopFromFile_ = false;
  int16_t blockAlign_ = 0;
  bool aifc_ = false;
  bool bigEndian_ = false;
  bool floatData_ = false;
  bool reversed_ = false;
  int32_t dataBytes_ = 0;
  int32_t playStart_ = 0;
  int32_t playEnd_ = 0;
  int32_t delayFrames_ = 0;
  int32_t cueCount_ = 0;

 private:
  int32_t loadResult_ = 0;
  // Reversal body shared by Reverse and ReverseIntegrated.
  void ReverseChannels(bool integrated);
  // Gives every listed borrower the arrays: the first a copy (it becomes the
  // new lender), the others borrow from it.
  void HandOverBorrowers();
  WaveSample_c* FirstBorrower() const;
  void LinkBorrower(WaveSample_c* borrower);
  void UnlinkBorrower(WaveSample_c* borrower);
  // Drops the array pointers of a borrowed sample without freeing them.
  void ReleaseBorrowed();
  void ClearFormatFlags();
  // Copies channel count, rate, arrays and format fields (not zone, loop,
  // gain or play window).
  void TakeFormatFrom(const WaveSample_c& other);
  // The saver's reversal: by the integrated flag.
  void SetOrientation(bool reversed);

  WaveBase_c* owner_ = nullptr;
  WaveSample_c* firstBorrower_ = nullptr;  // borrowers of this sample's arrays
  WaveSample_c* nextBorrower_ = nullptr;   // next borrower of the same lender
};

// The samples chosen for one note: up to 8 followed by a null. The generator
// zeroes it and passes it in.
struct SampleSelection {
  static constexpr int32_t kCells = 9;
  WaveSample_c* cells[kCells] = {};
};
