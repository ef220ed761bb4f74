#include "waves/WaveSample.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
// Fewest frames a zero-crossing search looks at.
constexpr int32_t kMinSnapFrames = 8;

WaveSample_c::ArrayAllocator g_allocator = &Part_c::AllocBuffer;

// Guards the borrower lists. A leaf lock: nothing else is taken while it is
// held. Sample locks are only ever nested lender first, borrower second (a
// hand-over), never the other way, so two samples cannot deadlock.
std::mutex g_shareListMutex;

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
  Clear();
  m_owner = nullptr;
}

// ---- data life ---------------------------------------------------------------

void WaveSample_c::ClearFormatFlags() {
  m_aifc = false;
  m_bigEndian = false;
  m_floatData = false;
  m_reversed = false;
  m_loopFromFile = false;
  m_integrated = false;
}

bool WaveSample_c::Clear() {
  LockGuard_c guard(m_lock);
  // A lender hands its arrays on before they go.
  if (m_info.IsLent() || FirstBorrower()) DetachShare();
  const bool had = m_data1 != nullptr || m_data2 != nullptr;
  if (m_info.IsBorrowed()) {
    ReleaseBorrowed();
  } else {
    m_frameCount = 0;
    std::free(m_data1);
    std::free(m_data2);
    m_data1 = nullptr;
    m_data2 = nullptr;
  }
  m_info.SetOwn();
  m_info.SetName(nullptr);
  ClearFormatFlags();
  return had;
}

void WaveSample_c::ReleaseBorrowed() {
  WaveSample_c* source = m_info.GetSource();
  if (source) source->UnlinkBorrower(this);
  m_frameCount = 0;
  m_data1 = nullptr;
  m_data2 = nullptr;
  m_info.SetOwn();
}

void WaveSample_c::TakeFormatFrom(const WaveSample_c& other) {
  m_channelCount = other.m_channelCount;
  m_sampleRate = other.m_sampleRate;
  m_data1 = other.m_data1;
  m_data2 = other.m_data2;
  m_rootPeriod = other.m_rootPeriod;
  m_frameCount = other.m_frameCount;
  m_integrated = other.m_integrated;
  m_blockAlign = other.m_blockAlign;
  m_bitsPerSample = other.m_bitsPerSample;
  m_aifc = other.m_aifc;
  m_bigEndian = other.m_bigEndian;
  m_floatData = other.m_floatData;
  m_reversed = other.m_reversed;
  m_dataBytes = other.m_dataBytes;
}

bool WaveSample_c::CopyFrom(const WaveSample_c& other) {
  if (&other == this) return HasData();
  LockGuard_c guard(m_lock);
  Clear();
  if (!other.HasData()) return false;
  float* first = CopyArray(other.m_data1, other.m_frameCount);
  float* second = nullptr;
  if (other.m_channelCount > 1 && other.m_data2) second = CopyArray(other.m_data2, other.m_frameCount);
  if (!first || (other.m_channelCount > 1 && other.m_data2 && !second)) {
    std::free(first);
    std::free(second);
    return false;
  }
  TakeFormatFrom(other);
  m_data1 = first;
  m_data2 = second;
  if (!second && m_channelCount > 1) m_channelCount = 1;
  m_keyLow = other.m_keyLow;
  m_keyHigh = other.m_keyHigh;
  m_velocityLow = other.m_velocityLow;
  m_velocityHigh = other.m_velocityHigh;
  m_loopStart = other.m_loopStart;
  m_loopEnd = other.m_loopEnd;
  m_loopModRange = other.m_loopModRange;
  m_gain = other.m_gain;
  m_loopFromFile = other.m_loopFromFile;
  m_playStart = other.m_playStart;
  m_playEnd = other.m_playEnd;
  m_delayFrames = other.m_delayFrames;
  m_rootFrequency = other.m_rootFrequency;
  m_info.SetName(other.m_info.GetName());
  return true;
}

// ---- edits -------------------------------------------------------------------

void WaveSample_c::ReverseChannels(bool integrated) {
  const int32_t frames = m_frameCount;
  float* channels[2] = {m_data1, m_channelCount > 1 ? m_data2 : nullptr};
  for (float* x : channels) {
    if (x == nullptr || frames <= 0) continue;
    if (!integrated) {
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
    for (int32_t i = 0, j = frames - 2; j >= i; ++i, --j) {
      const float a = x[i];
      const float b = x[j];
      x[i] = total - b;
      x[j] = total - a;
    }
  }
}

void WaveSample_c::Reverse(bool reversed) {
  LockGuard_c guard(m_lock);
  if (reversed == m_reversed) return;
  DetachShare();
  ReverseChannels(false);
  m_reversed = reversed;
}

void WaveSample_c::ReverseIntegrated(bool reversed) {
  LockGuard_c guard(m_lock);
  if (reversed == m_reversed) return;
  DetachShare();
  ReverseChannels(true);
  m_reversed = reversed;
}

void WaveSample_c::MixToMono() {
  LockGuard_c guard(m_lock);
  if (m_data2 == nullptr) return;
  DetachShare();
  // A failed private copy leaves nothing to mix.
  if (m_data2 == nullptr || m_data1 == nullptr) return;
  float* a = m_data1;
  const float* b = m_data2;
  for (int32_t i = 0; i < m_frameCount; ++i) a[i] = (a[i] + b[i]) * 0.5f;
  m_channelCount = 1;
  std::free(m_data2);
  m_data2 = nullptr;
}

void WaveSample_c::Crop(int32_t start, int32_t end) {
  LockGuard_c guard(m_lock);
  if (start < 0 || end < start || end >= m_frameCount) return;
  DetachShare();
  if (end >= m_frameCount || m_data1 == nullptr) return;  // a failed copy emptied it
  const int32_t frames = end - start + 1;
  std::memmove(m_data1, m_data1 + start, static_cast<size_t>(frames) * sizeof(float));
  if (m_channelCount > 1 && m_data2)
    std::memmove(m_data2, m_data2 + start, static_cast<size_t>(frames) * sizeof(float));
  const auto bytesPerFrame = static_cast<int32_t>(static_cast<double>(m_dataBytes) / m_frameCount);
  m_playStart = 0;
  m_frameCount = frames;
  m_dataBytes = frames * bytesPerFrame;
  m_playEnd = frames - 1;
}

void WaveSample_c::SnapToZeroCrossing(bool integratedMode, bool bothDirections, int32_t& position) const {
  const int32_t frames = m_frameCount;
  const float* x = m_data1;
  if (frames < kMinSnapFrames || x == nullptr) return;
  auto qualifies = [&](int64_t k) {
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
  if (frame >= 0) m_playStart = frame;
}

void WaveSample_c::SetPlayEnd(int32_t frame) {
  if (frame >= 0) m_playEnd = frame;
}

// ---- sharing -----------------------------------------------------------------

void WaveSample_c::BindOwner(const SampleInfo_c& identity, WaveBase_c* owner) {
  LockGuard_c guard(m_lock);
  if (m_info.IsShared() || HasData()) {
    // Rebinding a sample in use keeps its share state, source and name, so
    // the arrays stay accounted for.
    m_info.SetId(identity.GetPartIndex(), identity.GetSlotIndex(), m_info.GetShareState());
  } else {
    m_info.Assign(identity);
  }
  m_owner = owner;
}

int32_t WaveSample_c::GetBorrowerCount() const {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  int32_t n = 0;
  for (const WaveSample_c* b = m_firstBorrower; b; b = b->m_nextBorrower) ++n;
  return n;
}

WaveSample_c* WaveSample_c::FirstBorrower() const {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  return m_firstBorrower;
}

void WaveSample_c::LinkBorrower(WaveSample_c* borrower) {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  borrower->m_nextBorrower = m_firstBorrower;
  m_firstBorrower = borrower;
}

void WaveSample_c::UnlinkBorrower(WaveSample_c* borrower) {
  std::lock_guard<std::mutex> list(g_shareListMutex);
  for (WaveSample_c** link = &m_firstBorrower; *link; link = &(*link)->m_nextBorrower) {
    if (*link == borrower) {
      *link = borrower->m_nextBorrower;
      borrower->m_nextBorrower = nullptr;
      return;
    }
  }
}

void WaveSample_c::DetachShare() {
  LockGuard_c guard(m_lock);
  if (m_info.IsOwn() && FirstBorrower() == nullptr) return;
  // The store moves the arrays in its own order first.
  if (m_owner) {
    const SampleInfo_c notice(m_info);
    m_owner->HandleShareNotice(notice);
  }
  // Whatever the store left: this sample and every borrower must end up with
  // arrays nobody else frees.
  if (m_info.IsBorrowed()) MakePrivateCopy();
  if (FirstBorrower()) HandOverBorrowers();
  m_info.SetOwn();
}

void WaveSample_c::HandOverBorrowers() {
  WaveSample_c* heir = nullptr;
  while (WaveSample_c* borrower = FirstBorrower()) {
    if (heir == nullptr) {
      borrower->MakePrivateCopy();  // unlinks it
      if (borrower->HasData()) heir = borrower;
    } else {
      borrower->BorrowFrom(heir);  // unlinks it from here
    }
    // A borrower that did not move would loop forever; drop it from the list.
    if (FirstBorrower() == borrower) {
      LockGuard_c borrowerGuard(borrower->m_lock);
      UnlinkBorrower(borrower);
      borrower->ReleaseBorrowed();
    }
  }
}

void WaveSample_c::MakePrivateCopy() {
  LockGuard_c guard(m_lock);
  if (!m_info.IsBorrowed()) return;
  WaveSample_c* source = m_info.GetSource();
  float* first = nullptr;
  float* second = nullptr;
  bool ok = true;
  if (m_frameCount > 0 && m_data1) {
    first = CopyArray(m_data1, m_frameCount);
    ok = first != nullptr;
    if (ok && m_channelCount > 1 && m_data2) {
      second = CopyArray(m_data2, m_frameCount);
      ok = second != nullptr;
    }
  }
  if (!ok) {
    // Empty rather than pointing at arrays the lender may free.
    std::free(first);
    std::free(second);
    ReleaseBorrowed();
    m_info.SetName(nullptr);
    ClearFormatFlags();
    return;
  }
  if (source) source->UnlinkBorrower(this);
  m_data1 = first;
  m_data2 = second;
  m_info.SetOwn();
}

void WaveSample_c::BorrowFrom(WaveSample_c* source) {
  if (source == nullptr || source == this) return;
  LockGuard_c guard(m_lock);
  Clear();
  // Borrow from the lender itself, never from another borrower.
  while (source && source->m_info.IsBorrowed()) source = source->m_info.GetSource();
  // The source's lock is not taken: the audio side only reads it, and taking
  // it here would nest borrower before lender.
  if (source == nullptr || source == this || !source->HasData()) return;
  m_info.SetBorrowed(source);
  m_info.SetName(source->m_info.GetName());
  TakeFormatFrom(*source);
  source->LinkBorrower(this);
  if (source->m_info.IsOwn()) source->m_info.SetLent();
}

bool WaveSample_c::IsSameSample(const WaveSample_c& other) const {
  if (other.m_info.IsBorrowed() || other.m_data1 == nullptr || other.m_frameCount <= 0) return false;
  const char* mine = m_info.GetName();
  const char* theirs = other.m_info.GetName();
  if (!mine || !theirs || !mine[0] || !theirs[0] || std::strcmp(mine, theirs) != 0) return false;
  if (m_reversed != other.m_reversed) return false;
  return m_channelCount == 0 || m_channelCount == other.m_channelCount;
}
