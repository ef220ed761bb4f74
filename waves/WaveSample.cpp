/*
 * Holds a sample's arrays and its sharing record. Reversing, mixing and cropping first pass
 * through DetachShare, as does clearing lent arrays; it sends the bound store a share notice so
 * the store can move arrays in its own order, then gives this sample and any borrowers left arrays
 * nobody else frees. Each lender keeps a singly linked borrower list (firstBorrower_,
 * nextBorrower_) under one global mutex: BorrowFrom links, while MakePrivateCopy, ReleaseBorrowed
 * and HandOverBorrowers unlink. Array copies come from a replaceable allocator; owned arrays are
 * released with std::free.
 */
#include "waves/WaveSample.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
// Fewest frames a zero-crossing search looks at.
constexpr int32_t kMinSnapFrames = 8;

// Starts as Part_c::AllocBuffer; SetArrayAllocator given null restores that default, so it is
// never null.
WaveSample_c::ArrayAllocator g_allocator = &Part_c::AllocBuffer;

// Guards the borrower lists. A leaf lock: nothing else is taken while it is
// held. Sample locks are only ever nested lender first, borrower second (a
// hand-over), never the other way, so two samples cannot deadlock.
std::mutex g_shareListMutex;

// A failed allocation returns null and copies nothing; each caller checks for it.
float* CopyArray(const float* source, int32_t frames) {
  float* copy = WaveSample_c::AllocArray(frames);
  if (copy) std::memcpy(copy, source, static_cast<size_t>(frames) * sizeof(float));
  return copy;
}
}  // namespace

WaveSample_c::ArrayAllocator WaveSample_c::SetArrayAllocator(ArrayAllocator allocator) {
  const ArrayAllocator previous = g_allocator;
  g_allocator = allocator ? allocator : &Part_c::AllocBuffer;
  return previous;
}

float* WaveSample_c::AllocArray(int32_t frames) {
  return g_allocator(frames);
}

WaveSample_c::WaveSample_c() = default;

WaveSample_c::~WaveSample_c() {
  // Clear hands any lent arrays on to borrowers before the sample goes.
  Clear();
  owner_ = nullptr;
}

// ---- data life ---------------------------------------------------------------

void WaveSample_c::ClearFormatFlags() {
  aifc_ = false;
  bigEndian_ = false;
  floatData_ = false;
  reversed_ = false;
  loopFromFile_ = false;
  integrated_ = false;
}

bool WaveSample_c::Clear() {
  LockGuard_c guard(lock_);
  // A lender hands its arrays on before they go.
  if (info_.IsLent() || FirstBorrower()) DetachShare();
  const bool had = data1_ != nullptr || data2_ != nullptr;
  // A borrowed sample only drops the lender's pointers; freeing them is left to the lender.
  // Channel count, rate and the may-hold mark stay; frameCount_ 0 makes HasData false.
  if (info_.IsBorrowed()) {
    ReleaseBorrowed();
  } else {
    frameCount_ = 0;
    std::free(data1_);
    std::free(data2_);
    data1_ = nullptr;
    data2_ = nullptr;
  }
  info_.SetOwn();
  info_.SetName(nullptr);
  ClearFormatFlags();
  return had;
}

void WaveSample_c::ReleaseBorrowed() {
  WaveSample_c* source = info_.GetSource();
  // The lender's list loses this entry under the list mutex; the arrays themselves are not freed.
  if (source) source->UnlinkBorrower(this);
  frameCount_ = 0;
  data1_ = nullptr;
  data2_ = nullptr;
  info_.SetOwn();
}

void WaveSample_c::TakeFormatFrom(const WaveSample_c& other) {
  channelCount_ = other.channelCount_;
  sampleRate_ = other.sampleRate_;
  // The mark is published before data1_ is written, so a player that skips unmarked samples
  // without locking cannot miss these arrays.
  if (other.data1_ != nullptr) MarkMayHoldData();
  data1_ = other.data1_;
  data2_ = other.data2_;
  rootPeriod_ = other.rootPeriod_;
  frameCount_ = other.frameCount_;
  integrated_ = other.integrated_;
  blockAlign_ = other.blockAlign_;
  bitsPerSample_ = other.bitsPerSample_;
  aifc_ = other.aifc_;
  bigEndian_ = other.bigEndian_;
  floatData_ = other.floatData_;
  reversed_ = other.reversed_;
  dataBytes_ = other.dataBytes_;
}

bool WaveSample_c::CopyFrom(const WaveSample_c& other) {
  // Copying itself changes nothing and reports whether it holds data.
  if (&other == this) return HasData();
  LockGuard_c guard(lock_);
  Clear();
  if (!other.HasData()) return false;
  float* first = CopyArray(other.data1_, other.frameCount_);
  float* second = nullptr;
  if (other.channelCount_ > 1 && other.data2_) second = CopyArray(other.data2_, other.frameCount_);
  // Either allocation failing frees both, so the cleared sample stays empty and false is returned.
  if (!first || (other.channelCount_ > 1 && other.data2_ && !second)) {
    std::free(first);
    std::free(second);
    return false;
  }
  // TakeFormatFrom also copies the other's array pointers; the next lines replace them with the
  // private copies while the lock is still held.
  TakeFormatFrom(other);
  MarkMayHoldData();
  data1_ = first;
  data2_ = second;
  // A stereo source without a second array becomes a mono copy.
  if (!second && channelCount_ > 1) channelCount_ = 1;
  keyLow_ = other.keyLow_;
  keyHigh_ = other.keyHigh_;
  velocityLow_ = other.velocityLow_;
  velocityHigh_ = other.velocityHigh_;
  loopStart_ = other.loopStart_;
  loopEnd_ = other.loopEnd_;
  loopModRange_ = other.loopModRange_;
  gain_ = other.gain_;
  loopFromFile_ = other.loopFromFile_;
  playStart_ = other.playStart_;
  playEnd_ = other.playEnd_;
  delayFrames_ = other.delayFrames_;
  rootFrequency_ = other.rootFrequency_;
  info_.SetName(other.info_.GetName());
  return true;
}

// ---- edits -------------------------------------------------------------------

void WaveSample_c::ReverseChannels(bool integrated) {
  const int32_t frames = frameCount_;
  float* channels[2] = {data1_, channelCount_ > 1 ? data2_ : nullptr};
  for (float* x : channels) {
    if (x == nullptr || frames <= 0) continue;
    if (!integrated) {
      // Swaps from both ends toward the middle; an odd middle frame stays.
      for (int32_t i = 0, j = frames - 1; i < j; ++i, --j) {
        const float t = x[i];
        x[i] = x[j];
        x[j] = t;
      }
      continue;
    }
    // Running sum S of a signal s: the running sum of s reversed is
    // L - S[frames-2-i], with L the total; the last frame keeps L.
    const float total = x[frames - 1];
    // Example: signal 1,2,3 gives sums 1,3,6, total 6; the pair i=0, j=1 becomes 6-3 and 6-1, so
    // 3,5,6, the sums of 3,2,1. When j equals i both writes give the same value.
    for (int32_t i = 0, j = frames - 2; j >= i; ++i, --j) {
      const float a = x[i];
      const float b = x[j];
      x[i] = total - b;
      x[j] = total - a;
    }
  }
}

void WaveSample_c::Reverse(bool reversed) {
  LockGuard_c guard(lock_);
  // An unchanged flag returns before detaching; detaching first leaves any borrowers with copies
  // of the unreversed arrays.
  if (reversed == reversed_) return;
  DetachShare();
  ReverseChannels(false);
  reversed_ = reversed;
}

void WaveSample_c::ReverseIntegrated(bool reversed) {
  LockGuard_c guard(lock_);
  if (reversed == reversed_) return;
  DetachShare();
  ReverseChannels(true);
  reversed_ = reversed;
}

void WaveSample_c::MixToMono() {
  LockGuard_c guard(lock_);
  if (data2_ == nullptr) return;
  DetachShare();
  // A failed private copy leaves nothing to mix.
  if (data2_ == nullptr || data1_ == nullptr) return;
  float* a = data1_;
  const float* b = data2_;
  // Each frame becomes the mean of both channels, e.g. 0.4 and 0.2 give 0.3; the second array is
  // freed, as the detach left it owned.
  for (int32_t i = 0; i < frameCount_; ++i) a[i] = (a[i] + b[i]) * 0.5f;
  channelCount_ = 1;
  std::free(data2_);
  data2_ = nullptr;
}

void WaveSample_c::Crop(int32_t start, int32_t end) {
  LockGuard_c guard(lock_);
  if (start < 0 || end < start || end >= frameCount_) return;
  DetachShare();
  if (end >= frameCount_ || data1_ == nullptr) return;  // a failed copy emptied it
  const int32_t frames = end - start + 1;
  std::memmove(data1_, data1_ + start, static_cast<size_t>(frames) * sizeof(float));
  if (channelCount_ > 1 && data2_) std::memmove(data2_, data2_ + start, static_cast<size_t>(frames) * sizeof(float));
  // Bytes per frame come from the old size before frameCount_ changes: 4000 bytes over 1000 frames
  // is 4, so cropping 100..199 leaves 100 frames, 400 bytes and playEnd_ 99. Loop points are not
  // touched.
  const auto bytesPerFrame = static_cast<int32_t>(static_cast<double>(dataBytes_) / frameCount_);
  playStart_ = 0;
  frameCount_ = frames;
  dataBytes_ = frames * bytesPerFrame;
  playEnd_ = frames - 1;
}

void WaveSample_c::SnapToZeroCrossing(bool integratedMode, bool bothDirections, int32_t& position) const {
  const int32_t frames = frameCount_;
  const float* x = data1_;
  // Fewer than eight frames or no first channel leave position as it is.
  if (frames < kMinSnapFrames || x == nullptr) return;
  auto qualifies = [&](int64_t k) {
    // Frame 0 qualifies; the last frame and any outside the data never do.
    if (k <= 0 || k >= frames - 1) return k == 0;
    const float here = x[k];
    const float before = x[k - 1];
    if (integratedMode) {
      const float after = x[k + 1];
      if (here <= before && here <= after) return true;
      return bothDirections && here >= before && here >= after;
    }
    if (here >= 0.0f && before <= 0.0f) return true;
    return bothDirections && here <= 0.0f && before >= 0.0f;
  };
  // 64-bit indexes keep p+n from overflowing. The search looks at p-n before p+n, so with
  // crossings at 3 and 7 around position 5, n=2 finds 3 first.
  const int64_t p = position;
  for (int64_t n = 0; n < frames; ++n) {
    if (qualifies(p - n)) {
      position = static_cast<int32_t>(p - n);
      return;
    }
    if (qualifies(p + n)) {
      position = static_cast<int32_t>(p + n);
      return;
    }
  }
}

void WaveSample_c::SetPlayStart(int32_t frame) {
  if (frame >= 0) playStart_ = frame;
}

void WaveSample_c::SetPlayEnd(int32_t frame) {
  if (frame >= 0) playEnd_ = frame;
}

// ---- sharing -----------------------------------------------------------------

void WaveSample_c::BindOwner(const SampleInfo_c& identity, WaveBase_c* owner) {
  LockGuard_c guard(lock_);
  if (info_.IsShared() || HasData()) {
    // Rebinding a sample in use keeps its share state, source and name, so
    // the arrays stay accounted for.
    info_.SetId(identity.GetPartIndex(), identity.GetSlotIndex(), info_.GetShareState());
  } else {
    info_.Assign(identity);
  }
  owner_ = owner;
}

int32_t WaveSample_c::GetBorrowerCount() const {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  int32_t n = 0;
  for (const WaveSample_c* b = firstBorrower_; b; b = b->nextBorrower_) ++n;
  return n;
}

WaveSample_c* WaveSample_c::FirstBorrower() const {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  return firstBorrower_;
}

void WaveSample_c::LinkBorrower(WaveSample_c* borrower) {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  // New borrowers go to the front of the list.
  borrower->nextBorrower_ = firstBorrower_;
  firstBorrower_ = borrower;
}

void WaveSample_c::UnlinkBorrower(WaveSample_c* borrower) {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  // Walking pointers to links removes the head and an inner entry alike; a sample not in the list
  // leaves it unchanged.
  for (WaveSample_c** link = &firstBorrower_; *link; link = &(*link)->nextBorrower_) {
    if (*link == borrower) {
      *link = borrower->nextBorrower_;
      borrower->nextBorrower_ = nullptr;
      return;
    }
  }
}

void WaveSample_c::DetachShare() {
  LockGuard_c guard(lock_);
  // Own with no borrowers: nothing to detach and no notice is sent.
  if (info_.IsOwn() && FirstBorrower() == nullptr) return;
  // The store moves the arrays in its own order first.
  if (owner_) {
    // The store gets a copy of the record, which its hand-over may change.
    const SampleInfo_c notice(info_);
    owner_->HandleShareNotice(notice);
  }
  // Whatever the store left: this sample and every borrower must end up with
  // arrays nobody else frees.
  if (info_.IsBorrowed()) MakePrivateCopy();
  if (FirstBorrower()) HandOverBorrowers();
  info_.SetOwn();
}

void WaveSample_c::HandOverBorrowers() {
  WaveSample_c* heir = nullptr;
  // Runs until the list is empty. The first borrower whose copy succeeds is the heir; one whose
  // copy fails ends empty and the next is tried.
  while (WaveSample_c* borrower = FirstBorrower()) {
    if (heir == nullptr) {
      borrower->MakePrivateCopy();  // unlinks it
      if (borrower->HasData()) heir = borrower;
    } else {
      borrower->BorrowFrom(heir);  // unlinks it from here
    }
    // A borrower that did not move would loop forever; drop it from the list.
    if (FirstBorrower() == borrower) {
      LockGuard_c borrowerGuard(borrower->lock_);
      UnlinkBorrower(borrower);
      borrower->ReleaseBorrowed();
    }
  }
}

void WaveSample_c::MakePrivateCopy() {
  LockGuard_c guard(lock_);
  // Only borrowed samples copy; own and lent ones return unchanged.
  if (!info_.IsBorrowed()) return;
  WaveSample_c* source = info_.GetSource();
  float* first = nullptr;
  float* second = nullptr;
  bool ok = true;
  // These are still the lender's arrays. A borrowed sample without frames becomes own with null
  // arrays.
  if (frameCount_ > 0 && data1_) {
    first = CopyArray(data1_, frameCount_);
    ok = first != nullptr;
    if (ok && channelCount_ > 1 && data2_) {
      second = CopyArray(data2_, frameCount_);
      ok = second != nullptr;
    }
  }
  if (!ok) {
    // Empty rather than pointing at arrays the lender may free.
    std::free(first);
    std::free(second);
    ReleaseBorrowed();
    info_.SetName(nullptr);
    ClearFormatFlags();
    return;
  }
  // Unlinked only after the copy succeeded; the failure path unlinks through ReleaseBorrowed.
  if (source) source->UnlinkBorrower(this);
  MarkMayHoldData();
  data1_ = first;
  data2_ = second;
  info_.SetOwn();
}

void WaveSample_c::BorrowFrom(WaveSample_c* source) {
  if (source == nullptr || source == this) return;
  LockGuard_c guard(lock_);
  // Whatever this sample held is released first; a source without data then leaves it cleared and
  // own.
  Clear();
  // Borrow from the lender itself, never from another borrower.
  while (source && source->info_.IsBorrowed()) source = source->info_.GetSource();
  // The source's lock is not taken: the audio side only reads it, and taking
  // it here would nest borrower before lender.
  if (source == nullptr || source == this || !source->HasData()) return;
  // Linked before the source is marked lent; a source already lent stays lent.
  info_.SetBorrowed(source);
  info_.SetName(source->info_.GetName());
  TakeFormatFrom(*source);
  source->LinkBorrower(this);
  if (source->info_.IsOwn()) source->info_.SetLent();
}

bool WaveSample_c::IsSameSample(const WaveSample_c& other) const {
  // The other must hold arrays of its own; a borrower never counts as a twin.
  if (other.info_.IsBorrowed() || other.data1_ == nullptr || other.frameCount_ <= 0) return false;
  const char* mine = info_.GetName();
  const char* theirs = other.info_.GetName();
  if (!mine || !theirs || !mine[0] || !theirs[0] || std::strcmp(mine, theirs) != 0) return false;
  if (reversed_ != other.reversed_) return false;
  // A channelCount_ of 0, as before any load, matches any channel count.
  return channelCount_ == 0 || channelCount_ == other.channelCount_;
}
