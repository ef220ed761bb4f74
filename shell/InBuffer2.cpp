#include "shell/InBuffer2.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Outside channel i (L, R, C, Lfe, LS, RS) lives in this slot.
constexpr int32_t kChannelSlot[InBuffer2_c::kMaxChannels] = {0, 2, 4, 5, 6, 7};
constexpr int32_t kMonoScratch = 1;
constexpr int32_t kRightScratch = 3;

int32_t SlotCountFor(int32_t channels) {
  if (channels == 1) return 1;
  if (channels == 2) return 3;
  return channels + 2;
}

void Add(float* to, const float* from, int32_t n) {
  if (!to || !from) return;
  for (int32_t i = 0; i < n; ++i) to[i] += from[i];
}

void Copy(float* to, const float* from, int32_t n) {
  if (!to || !from || to == from || n <= 0) return;
  std::memcpy(to, from, static_cast<size_t>(n) * sizeof(float));
}

}  // namespace

InBuffer2_c::InBuffer2_c() : m_name("unnamed") {}

InBuffer2_c::~InBuffer2_c() {
  FreeChannels();
}

// ---- set-up -----------------------------------------------------------------

void InBuffer2_c::AttachExternal(const char* name, int32_t capacity, int32_t channels, const float* tmpl) {
  // A bus without channels or frames could not be used; refuse it like Create.
  if (channels > kMaxChannels || channels < 1 || capacity <= 0 || !tmpl) return;
  if (!m_external) FreeChannels();  // was internal: its own main channels go
  m_external = true;
  if (name) m_name = name;
  m_capacity = capacity;
  m_channels = channels;
  m_slotCount = SlotCountFor(channels);
  AllocateChannels();  // reuses scratch that is large enough: nothing new on a layout change
  m_template = tmpl;
  m_clearPerVoice = false;
  m_clearPerPiece = true;
  Validate();
  ClearAll();
}

void InBuffer2_c::Create(const char* name, int32_t capacity, int32_t channels, const float* tmpl, bool clearPerVoice,
                         bool clearPerPiece) {
  if (capacity <= 0 || channels < 1 || channels > kMaxChannels || !tmpl) return;
  FreeChannels();
  m_external = false;
  for (float*& s : m_slot) s = nullptr;
  if (name) m_name = name;
  m_capacity = capacity;
  m_channels = channels;
  m_slotCount = SlotCountFor(channels);
  m_template = tmpl;
  // The flags decide how much a slot needs (see kMaxPiece), so they come first.
  m_clearPerVoice = clearPerVoice;
  m_clearPerPiece = clearPerPiece;
  AllocateChannels();
  m_writeState = kNotWritten;
  m_monoContent = m_stereoContent = m_surroundContent = false;
  m_monoScratchUsed = m_stereoScratchUsed = false;
  m_blockFrames = m_usedFrames = m_writeOffset = 0;
  Validate();
  ClearAll();
}

void InBuffer2_c::Resize(int32_t capacity) {
  // Any bus set up by Create or AttachExternal: the output bus must be sized
  // before it ever gets the host's pointers (it is not valid until then).
  if (capacity <= 0 || m_channels <= 0 || !m_template) return;
  FreeChannels();
  m_capacity = capacity;
  AllocateChannels();
  if (m_blockFrames > capacity) m_blockFrames = capacity;
  if (m_usedFrames > capacity) m_usedFrames = capacity;
  if (m_writeOffset > capacity) m_writeOffset = 0;
  Validate();
  ClearAll();
}

void InBuffer2_c::SetChannelPointers(float* const* pointers) {
  // Only an external bus takes outside memory; an internal one owns its slots.
  if (!pointers || !m_external) return;
  for (int32_t i = 0; i < m_channels; ++i) m_slot[kChannelSlot[i]] = pointers[i];
  // New host buffers hold only the shell's prefill: no layout carries over, so
  // a layout the new pointers cannot serve is never merged into.
  m_monoContent = m_stereoContent = m_surroundContent = false;
  m_writeState = kNotWritten;
  Validate();
}

int32_t InBuffer2_c::GetChannelCount() {
  return m_channels;
}

void InBuffer2_c::CopyLeftToRight(int32_t frames) {
  if (!m_valid || m_channels < 2) return;
  const int32_t n = Window(frames);
  if (m_slot[0] && m_slot[2]) Copy(m_slot[2] + m_writeOffset, m_slot[0] + m_writeOffset, n);
}

// ---- per block --------------------------------------------------------------

void InBuffer2_c::BeginBlock(int32_t frames) {
  if (!m_valid || frames > m_capacity || frames < 0) return;
  m_blockFrames = frames;
  if (m_external)
    ClearScratch();
  else if (m_writeState != kNotWritten)
    ClearUsed();
  m_usedFrames = frames;
  m_writeToScratch = false;
  m_monoContent = m_stereoContent = m_surroundContent = false;
  m_writeState = kNotWritten;
  m_writeOffset = 0;
}

bool InBuffer2_c::AdvanceOffset(int32_t frames) {
  const bool keeps = !(m_clearPerVoice || m_clearPerPiece);
  if (m_external || keeps) m_writeOffset += frames;
  return keeps;
}

void InBuffer2_c::ResetOffset() {
  m_writeOffset = 0;
}

void InBuffer2_c::AddToStereo(float* left, float* right, int32_t frames) {
  if (!m_valid || !Fits()) return;
  const int32_t n = Window(frames);
  const int32_t o = m_writeOffset;
  if (m_monoContent) {
    Add(left, m_slot[0] + o, n);
    Add(right, m_slot[0] + o, n);
  } else if (m_stereoContent && m_slot[2]) {
    Add(left, m_slot[0] + o, n);
    Add(right, m_slot[2] + o, n);
  }
}

void InBuffer2_c::StereoToMono(bool average) {
  if (!m_valid || !m_stereoContent || !Fits() || !m_slot[2]) return;
  const int32_t n = Window(m_blockFrames);
  float* l = m_slot[0] + m_writeOffset;
  const float* r = m_slot[2] + m_writeOffset;
  if (average)
    for (int32_t i = 0; i < n; ++i) l[i] = l[i] * 0.5f + r[i] * 0.5f;  // halves first: no overflow
  m_stereoContent = false;
  m_monoContent = true;
  if (m_monoScratchUsed) FillSlot(kMonoScratch, m_writeOffset, n);
  FillSlot(2, m_writeOffset, n);
  m_monoScratchUsed = false;
}

bool InBuffer2_c::IsSilent() {
  if (!m_valid || !Fits()) return true;
  int32_t sides = 0;
  if (m_monoContent) sides = 1;
  if (m_stereoContent) sides = 2;
  const int32_t n = Window(m_blockFrames);
  for (int32_t c = 0; c < sides; ++c) {
    const float* p = m_slot[c == 0 ? 0 : 2];
    if (!p) continue;
    p += m_writeOffset;
    for (int32_t i = 0; i < n; ++i)
      if (std::fabs(p[i]) > kSilenceLevel) return false;
  }
  return true;
}

// ---- writing ----------------------------------------------------------------

bool InBuffer2_c::BeginMonoWrite(float** out, bool direct) {
  if (!out || !m_valid || !Fits() || (direct && !m_external)) return false;
  const int32_t o = m_writeOffset;
  if (!(m_stereoContent || m_surroundContent) || direct) {
    if (!m_slot[0]) return false;
    *out = m_slot[0] + o;
    m_writeToScratch = false;
  } else {
    if (!m_slot[kMonoScratch]) return false;
    // A downmix read may have left its average here: start the write clean.
    FillSlot(kMonoScratch, o, Window(m_blockFrames));
    *out = m_slot[kMonoScratch] + o;
    m_monoScratchUsed = true;
    m_writeToScratch = true;
  }
  m_writeState = kMonoOpen;
  return true;
}

void InBuffer2_c::EndMonoWrite() {
  if (!m_valid) return;
  // Only a write that went to the scratch has anything to merge.
  if (m_writeToScratch && m_writeState == kMonoOpen) {
    if (m_stereoContent) {
      MergeScratch(kMonoScratch, 0);
      MergeScratch(kMonoScratch, 2);
    } else if (m_surroundContent) {
      for (int32_t slot : kChannelSlot) MergeScratch(kMonoScratch, slot);
    }
    // Merged data is used up: a second write in this block must not add it again.
    FillSlot(kMonoScratch, m_writeOffset, Window(m_blockFrames));
  }
  m_writeToScratch = false;
  m_writeState = kWritten;
  if (!HasContent()) m_monoContent = true;
}

bool InBuffer2_c::BeginStereoWrite(float** left, float** right) {
  if (!left || !right || !m_valid || m_channels < 2 || !Fits()) return false;
  const int32_t o = m_writeOffset;
  if (m_surroundContent) {
    if (!m_slot[kMonoScratch] || !m_slot[kRightScratch]) return false;
    const int32_t n = Window(m_blockFrames);
    FillSlot(kMonoScratch, o, n);  // may hold a downmix read's average
    FillSlot(kRightScratch, o, n);
    *left = m_slot[kMonoScratch] + o;
    *right = m_slot[kRightScratch] + o;
    m_stereoScratchUsed = true;
    m_writeToScratch = true;
  } else {
    if (!m_slot[0] || !m_slot[2]) return false;
    if (m_monoContent) {
      if (m_blockFrames <= m_capacity) Copy(m_slot[2] + o, m_slot[0] + o, Window(m_blockFrames));
      m_monoContent = false;
      m_stereoContent = true;
    }
    *left = m_slot[0] + o;
    *right = m_slot[2] + o;
    m_writeToScratch = false;
  }
  m_writeState = kStereoOpen;
  return true;
}

void InBuffer2_c::EndStereoWrite() {
  if (!m_valid) return;
  if (m_writeToScratch && m_writeState == kStereoOpen && m_surroundContent) {
    MergeScratch(kMonoScratch, 0);
    MergeScratch(kMonoScratch, 6);
    MergeScratch(kRightScratch, 2);
    MergeScratch(kRightScratch, 7);
    const int32_t n = Window(m_blockFrames);
    FillSlot(kMonoScratch, m_writeOffset, n);
    FillSlot(kRightScratch, m_writeOffset, n);
  }
  m_writeToScratch = false;
  m_writeState = kWritten;
  if (!(m_stereoContent || m_surroundContent)) {
    m_monoContent = false;
    m_stereoContent = true;
  }
}

bool InBuffer2_c::BeginSurroundWrite(float** out) {
  if (!out || !m_valid || m_channels < kMaxChannels || !Fits()) return false;
  for (int32_t slot : kChannelSlot)
    if (!m_slot[slot]) return false;  // an output the host did not give
  const int32_t o = m_writeOffset;
  if (m_blockFrames <= m_capacity) {
    const int32_t n = Window(m_blockFrames);
    if (m_monoContent) {
      Copy(m_slot[2] + o, m_slot[0] + o, n);
      Copy(m_slot[6] + o, m_slot[0] + o, n);
      Copy(m_slot[7] + o, m_slot[0] + o, n);
    } else if (m_stereoContent) {
      Copy(m_slot[6] + o, m_slot[0] + o, n);
      Copy(m_slot[7] + o, m_slot[2] + o, n);
    }
  }
  if (m_monoContent || m_stereoContent) {
    m_monoContent = m_stereoContent = false;
    m_surroundContent = true;
  }
  for (int32_t i = 0; i < kMaxChannels; ++i) out[i] = m_slot[kChannelSlot[i]] + o;
  m_writeToScratch = false;
  m_writeState = kSurroundOpen;
  return true;
}

void InBuffer2_c::EndSurroundWrite() {
  if (!m_valid) return;
  m_monoContent = m_stereoContent = false;
  m_surroundContent = true;
  m_writeToScratch = false;
  m_writeState = kWritten;
}

// ---- reading ----------------------------------------------------------------

bool InBuffer2_c::GetMonoRead(float** out, bool downmix) {
  if (!out || !m_valid || !Fits() || !m_slot[0]) return false;
  const int32_t o = m_writeOffset;
  if (m_stereoContent || m_surroundContent) {
    if (!downmix || !m_slot[kMonoScratch] || !m_slot[2]) return false;
    const int32_t n = Window(m_blockFrames);
    const float* l = m_slot[0] + o;
    const float* r = m_slot[2] + o;
    float* m = m_slot[kMonoScratch] + o;
    for (int32_t i = 0; i < n; ++i) m[i] = l[i] * 0.5f + r[i] * 0.5f;
    *out = m;
    return true;
  }
  *out = m_slot[0] + o;
  return true;
}

bool InBuffer2_c::GetStereoRead(float** left, float** right) {
  if (!left || !right || !m_valid || m_channels < 2 || !Fits() || m_surroundContent || !m_slot[0]) return false;
  const int32_t o = m_writeOffset;
  if (m_monoContent) {
    *left = *right = m_slot[0] + o;
    return true;
  }
  if (!m_slot[2]) return false;
  *left = m_slot[0] + o;
  *right = m_slot[2] + o;
  return true;
}

bool InBuffer2_c::GetSurroundRead(float** out) {
  if (!out || !m_valid || m_channels < kMaxChannels || !Fits()) return false;
  for (int32_t slot : kChannelSlot)
    if (!m_slot[slot]) return false;
  const int32_t o = m_writeOffset;
  float* l = m_slot[0] + o;
  float* r = m_slot[2] + o;
  out[2] = m_slot[4] + o;
  out[3] = m_slot[5] + o;
  if (m_monoContent) {
    out[0] = out[1] = out[4] = out[5] = l;
  } else if (m_stereoContent) {
    out[0] = out[4] = l;
    out[1] = out[5] = r;
  } else {
    out[0] = l;
    out[1] = r;
    out[4] = m_slot[6] + o;
    out[5] = m_slot[7] + o;
  }
  return true;
}

// ---- bus to bus -------------------------------------------------------------

void InBuffer2_c::MixFrom(InBuffer2_c* source, int32_t frames, bool asStereo, const float* gains) {
  MoveInto(source, frames, asStereo, gains, true);
}

void InBuffer2_c::CopyFrom(InBuffer2_c* source, int32_t frames, bool asStereo, const float* gains) {
  MoveInto(source, frames, asStereo, gains, false);
}

void InBuffer2_c::MoveInto(InBuffer2_c* source, int32_t frames, bool asStereo, const float* gains, bool add) {
  if (!source || source == this || !m_valid) return;
  // Both ends hand out pointers at their own offsets: stay inside both.
  const int32_t n = source->Window(Window(frames));
  // A plain copy of more frames than this bus holds copies nothing.
  const bool moves = add || gains || frames <= m_capacity;
  auto move = [&](float* to, const float* from) {
    if (!moves) return;
    if (gains)
      add ? MixWithGain(to, from, n, gains) : CopyWithGain(to, from, n, gains);
    else
      add ? Add(to, from, n) : Copy(to, from, n);
  };
  if (asStereo || source->m_stereoContent) {
    float *l = nullptr, *r = nullptr, *sl = nullptr, *sr = nullptr;
    // A refused Begin (too few channels) writes and closes nothing.
    if (BeginStereoWrite(&l, &r)) {
      if (source->GetStereoRead(&sl, &sr)) {
        move(l, sl);
        move(r, sr);
      }
      EndStereoWrite();
    }
  } else if (source->m_surroundContent) {
    float* d[kMaxChannels] = {};
    float* s[kMaxChannels] = {};
    if (BeginSurroundWrite(d)) {
      if (source->GetSurroundRead(s))
        for (int32_t i = 0; i < kMaxChannels; ++i) move(d[i], s[i]);
      EndSurroundWrite();
    }
  } else if (source->m_monoContent) {
    float *d = nullptr, *s = nullptr;
    if (BeginMonoWrite(&d, false)) {
      if (source->GetMonoRead(&s, false)) move(d, s);
      EndMonoWrite();
    }
  }
  if (m_writeState == kNotWritten) m_writeState = source->m_writeState;
}

void InBuffer2_c::MixWithGain(float* destination, const float* source, int32_t frames, const float* gains) {
  if (!destination || !source || !gains) return;
  for (int32_t i = 0; i < frames; ++i) destination[i] += source[i] * gains[i >> 3];
}

void InBuffer2_c::CopyWithGain(float* destination, const float* source, int32_t frames, const float* gains) {
  if (!destination || !source || !gains) return;
  for (int32_t i = 0; i < frames; ++i) destination[i] = source[i] * gains[i >> 3];
}

// ---- memory and clearing ----------------------------------------------------

bool InBuffer2_c::OwnsSlot(int32_t slot) const {
  if (slot < 0 || slot >= m_slotCount) return false;
  return !m_external || slot == kMonoScratch || slot == kRightScratch;
}

bool InBuffer2_c::AllocatesSlot(int32_t slot) const {
  // An external bus keeps both scratch slots whatever its layout, so a later
  // layout change (mono, stereo, 5.1) finds them and allocates nothing.
  if (m_external) return slot == kMonoScratch || slot == kRightScratch;
  return OwnsSlot(slot);
}

void InBuffer2_c::AllocateChannels() {
  if (m_capacity <= 0) return;
  // Owned memory too small for the capacity: start over.
  if (m_ownedCapacity < m_capacity) FreeChannels();
  bool owning = false;
  for (float* p : m_owned) owning = owning || p;
  const int32_t capacity = owning ? m_ownedCapacity : m_capacity;
  const int32_t extra = FollowsBlock() ? kMaxPiece : 0;
  for (int32_t s = 0; s < kSlots; ++s) {
    if (!AllocatesSlot(s)) continue;
    if (!m_owned[s]) m_owned[s] = new (std::nothrow) float[static_cast<size_t>(capacity + extra + kSpare)]();
    m_slot[s] = m_owned[s];
  }
  m_ownedCapacity = capacity;
}

void InBuffer2_c::FreeChannels() {
  for (int32_t s = 0; s < kSlots; ++s) {
    if (!m_owned[s]) continue;
    if (m_slot[s] == m_owned[s]) m_slot[s] = nullptr;
    delete[] m_owned[s];
    m_owned[s] = nullptr;
  }
  m_ownedCapacity = 0;
}

void InBuffer2_c::Validate() {
  bool ok = m_capacity > 0 && m_channels > 0 && m_template != nullptr && m_ownedCapacity >= m_capacity;
  for (int32_t s = 0; ok && s < m_slotCount; ++s) {
    // An external bus needs its scratch and at least the host's first output;
    // layouts that need a missing output are refused where they are asked for.
    const bool needed = m_external ? (OwnsSlot(s) || s == 0) : true;
    if (needed && !m_slot[s]) ok = false;
  }
  m_valid = ok;
}

void InBuffer2_c::ClearAll() {
  if (!m_template) return;
  for (int32_t s = 0; s < m_slotCount; ++s)
    if (OwnsSlot(s)) FillSlot(s, 0, m_capacity);
}

void InBuffer2_c::ClearScratch() {
  const int32_t n = m_usedFrames;
  if (m_stereoContent) FillSlot(kMonoScratch, 0, n);
  if (m_surroundContent) {
    FillSlot(kMonoScratch, 0, n);
    FillSlot(kRightScratch, 0, n);
  }
}

void InBuffer2_c::ClearUsed() {
  const int32_t n = m_usedFrames;
  if (m_monoContent) {
    FillSlot(0, 0, n);
  } else if (m_stereoContent) {
    if (m_monoScratchUsed) FillSlot(kMonoScratch, 0, n);
    FillSlot(0, 0, n);
    FillSlot(2, 0, n);
  } else if (m_surroundContent) {
    if (m_monoScratchUsed || m_stereoScratchUsed) FillSlot(kMonoScratch, 0, n);
    if (m_stereoScratchUsed) FillSlot(kRightScratch, 0, n);
    for (int32_t slot : kChannelSlot) FillSlot(slot, 0, n);
  }
  // The scratch is clean again (a flag left set would clear it every block).
  m_monoScratchUsed = m_stereoScratchUsed = false;
}

void InBuffer2_c::FillFromTemplate(float* destination, int32_t frames, const float* tmpl) {
  if (!destination || !tmpl) return;
  while (frames > 0) {
    const int32_t run = frames < kTemplateFrames ? frames : kTemplateFrames;
    std::memcpy(destination, tmpl, static_cast<size_t>(run) * sizeof(float));
    destination += run;
    frames -= run;
  }
}

// ---- helpers ----------------------------------------------------------------

bool InBuffer2_c::Fits() const {
  if (m_writeOffset < 0) return false;
  // A bus following the block owns kMaxPiece past the capacity, so any offset
  // below the capacity leaves room for a whole piece.
  if (FollowsBlock()) return m_writeOffset < m_capacity;
  return m_writeOffset + m_blockFrames <= m_capacity;
}

int32_t InBuffer2_c::Window(int32_t frames) const {
  const int32_t room = m_capacity - m_writeOffset;
  if (frames <= 0 || room <= 0) return 0;
  return frames < room ? frames : room;
}

void InBuffer2_c::FillSlot(int32_t slot, int32_t offset, int32_t frames) {
  if (slot < 0 || slot >= kSlots || !m_slot[slot] || !m_template || offset < 0) return;
  // Never past the capacity of the slot (owned) or of the host's block (external).
  if (offset + frames > m_capacity) frames = m_capacity - offset;
  FillFromTemplate(m_slot[slot] + offset, frames, m_template);
}

void InBuffer2_c::MergeScratch(int32_t scratch, int32_t to) {
  if (!m_slot[scratch] || !m_slot[to]) return;
  Add(m_slot[to] + m_writeOffset, m_slot[scratch] + m_writeOffset, Window(m_blockFrames));
}
