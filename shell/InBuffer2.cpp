#include "shell/InBuffer2.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <new>

#include "platform/os/Assert.h"
#include "platform/os/AudioThreadMark.h"
#include "platform/os/ProcessorFeatures.h"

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

InBuffer2_c::InBuffer2_c() : name_("unnamed") {}

InBuffer2_c::~InBuffer2_c() {
  FreeChannels();
}

// ---- set-up -----------------------------------------------------------------

void InBuffer2_c::AttachExternal(const char* name, int32_t capacity, int32_t channels, const float* tmpl) {
  // A bus without channels or frames could not be used; refuse it like Create.
  if (channels > kMaxChannels || channels < 1 || capacity <= 0 || !tmpl) return;
  if (!external_) FreeChannels();  // was internal: its own main channels go
  external_ = true;
  if (name) name_ = name;
  capacity_ = capacity;
  channels_ = channels;
  slotCount_ = SlotCountFor(channels);
  AllocateChannels();  // reuses scratch that is large enough: nothing new on a layout change
  template_ = tmpl;
  clearPerVoice_ = false;
  clearPerPiece_ = true;
  Validate();
  ClearAll();
}

void InBuffer2_c::Create(const char* name, int32_t capacity, int32_t channels, const float* tmpl, bool clearPerVoice,
                         bool clearPerPiece) {
  if (capacity <= 0 || channels < 1 || channels > kMaxChannels || !tmpl) return;
  FreeChannels();
  external_ = false;
  for (float*& s : slot_) s = nullptr;
  if (name) name_ = name;
  capacity_ = capacity;
  channels_ = channels;
  slotCount_ = SlotCountFor(channels);
  template_ = tmpl;
  // The flags decide how much a slot needs (see kMaxPiece), so they come first.
  clearPerVoice_ = clearPerVoice;
  clearPerPiece_ = clearPerPiece;
  AllocateChannels();
  writeState_ = kNotWritten;
  monoContent_ = stereoContent_ = surroundContent_ = false;
  monoScratchUsed_ = stereoScratchUsed_ = false;
  blockFrames_ = usedFrames_ = writeOffset_ = 0;
  Validate();
  ClearAll();
}

void InBuffer2_c::Resize(int32_t capacity) {
  // Any bus set up by Create or AttachExternal: the output bus must be sized
  // before it ever gets the host's pointers (it is not valid until then).
  if (capacity <= 0 || channels_ <= 0 || !template_) return;
  FreeChannels();
  capacity_ = capacity;
  AllocateChannels();
  if (blockFrames_ > capacity) blockFrames_ = capacity;
  if (usedFrames_ > capacity) usedFrames_ = capacity;
  if (writeOffset_ > capacity) writeOffset_ = 0;
  Validate();
  ClearAll();
}

void InBuffer2_c::SetChannelPointers(float* const* pointers) {
  // Only an external bus takes outside memory; an internal one owns its slots.
  if (!pointers || !external_) return;
  for (int32_t i = 0; i < channels_; ++i) slot_[kChannelSlot[i]] = pointers[i];
  // New host buffers hold only the shell's prefill: no layout carries over, so
  // a layout the new pointers cannot serve is never merged into.
  monoContent_ = stereoContent_ = surroundContent_ = false;
  writeState_ = kNotWritten;
  Validate();
}

int32_t InBuffer2_c::GetChannelCount() {
  return channels_;
}

void InBuffer2_c::CopyLeftToRight(int32_t frames) {
  if (!valid_ || channels_ < 2) return;
  const int32_t n = Window(frames);
  if (slot_[0] && slot_[2]) Copy(slot_[2] + writeOffset_, slot_[0] + writeOffset_, n);
}

// ---- per block --------------------------------------------------------------

void InBuffer2_c::BeginBlock(int32_t frames) {
  if (!valid_ || frames > capacity_ || frames < 0) return;
  blockFrames_ = frames;
  // An external bus's scratch needs no clearing here: every call that hands
  // it out fills its window first (a write) or overwrites it (a down-mix
  // read), and a merged write leaves it filled.
  if (!external_ && writeState_ != kNotWritten) ClearUsed();
  usedFrames_ = frames;
  writeToScratch_ = false;
  monoContent_ = stereoContent_ = surroundContent_ = false;
  writeState_ = kNotWritten;
  writeOffset_ = 0;
  refillable_ = !external_ && frames <= kTemplateFrames && !monoScratchUsed_ && !stereoScratchUsed_;
  Refit();
}

void InBuffer2_c::RestartOutOfLine(int32_t frames) {
  Restart(frames);
}

bool InBuffer2_c::AdvanceOffset(int32_t frames) {
  const bool keeps = !(clearPerVoice_ || clearPerPiece_);
  if ((external_ || keeps) && frames != 0) {
    writeOffset_ += frames;
    refillable_ = false;
  }
  Refit();
  return keeps;
}

void InBuffer2_c::ResetOffset() {
  writeOffset_ = 0;
  Refit();
}

void InBuffer2_c::AddToStereo(float* left, float* right, int32_t frames) {
  if (!usable_) return;
  const int32_t n = Window(frames);
  const int32_t o = writeOffset_;
  if (monoContent_) {
    Add(left, slot_[0] + o, n);
    Add(right, slot_[0] + o, n);
  } else if (stereoContent_ && slot_[2]) {
    Add(left, slot_[0] + o, n);
    Add(right, slot_[2] + o, n);
  }
}

void InBuffer2_c::StereoToMono(bool average) {
  if (!usable_ || !stereoContent_ || !slot_[2]) return;
  const int32_t n = Window(blockFrames_);
  float* l = slot_[0] + writeOffset_;
  const float* r = slot_[2] + writeOffset_;
  if (average)
    for (int32_t i = 0; i < n; ++i) l[i] = l[i] * 0.5f + r[i] * 0.5f;  // halves first: no overflow
  stereoContent_ = false;
  monoContent_ = true;
  if (monoScratchUsed_) FillSlot(kMonoScratch, writeOffset_, n);
  FillSlot(2, writeOffset_, n);
  monoScratchUsed_ = false;
}

bool InBuffer2_c::IsSilent() {
  if (!usable_) return true;
  int32_t sides = 0;
  if (monoContent_) sides = 1;
  if (stereoContent_) sides = 2;
  const int32_t n = Window(blockFrames_);
  for (int32_t c = 0; c < sides; ++c) {
    const float* p = slot_[c == 0 ? 0 : 2];
    if (!p) continue;
    p += writeOffset_;
    for (int32_t i = 0; i < n; ++i)
      if (std::fabs(p[i]) > kSilenceLevel) return false;
  }
  return true;
}

// ---- writing ----------------------------------------------------------------

bool InBuffer2_c::BeginMonoWriteFull(float** out, bool direct) {
  if (!out || !usable_ || (direct && !external_)) return false;
  const int32_t o = writeOffset_;
  if (!(stereoContent_ || surroundContent_) || direct) {
    if (!slot_[0]) return false;
    *out = slot_[0] + o;
    writeToScratch_ = false;
  } else {
    if (!slot_[kMonoScratch]) return false;
    // A downmix read may have left its average here: start the write clean.
    FillSlot(kMonoScratch, o, Window(blockFrames_));
    *out = slot_[kMonoScratch] + o;
    monoScratchUsed_ = true;
    writeToScratch_ = true;
    refillable_ = false;
  }
  writeState_ = kMonoOpen;
  return true;
}

void InBuffer2_c::EndMonoWriteFull() {
  if (!valid_) return;
  // Only a write that went to the scratch has anything to merge.
  if (writeToScratch_ && writeState_ == kMonoOpen) {
    if (stereoContent_) {
      MergeScratch(kMonoScratch, 0);
      MergeScratch(kMonoScratch, 2);
    } else if (surroundContent_) {
      for (int32_t slot : kChannelSlot) MergeScratch(kMonoScratch, slot);
    }
    // Merged data is used up: a second write in this block must not add it again.
    FillSlot(kMonoScratch, writeOffset_, Window(blockFrames_));
  }
  writeToScratch_ = false;
  writeState_ = kWritten;
  if (!HasContent()) monoContent_ = true;
}

bool InBuffer2_c::BeginStereoWriteFull(float** left, float** right) {
  if (!left || !right || !usable_ || channels_ < 2) return false;
  const int32_t o = writeOffset_;
  if (surroundContent_) {
    if (!slot_[kMonoScratch] || !slot_[kRightScratch]) return false;
    const int32_t n = Window(blockFrames_);
    FillSlot(kMonoScratch, o, n);  // may hold a downmix read's average
    FillSlot(kRightScratch, o, n);
    *left = slot_[kMonoScratch] + o;
    *right = slot_[kRightScratch] + o;
    stereoScratchUsed_ = true;
    writeToScratch_ = true;
    refillable_ = false;
  } else {
    if (!slot_[0] || !slot_[2]) return false;
    if (monoContent_) {
      if (blockFrames_ <= capacity_) Copy(slot_[2] + o, slot_[0] + o, Window(blockFrames_));
      monoContent_ = false;
      stereoContent_ = true;
    }
    *left = slot_[0] + o;
    *right = slot_[2] + o;
    writeToScratch_ = false;
  }
  writeState_ = kStereoOpen;
  return true;
}

void InBuffer2_c::EndStereoWriteFull() {
  if (!valid_) return;
  if (writeToScratch_ && writeState_ == kStereoOpen && surroundContent_) {
    MergeScratch(kMonoScratch, 0);
    MergeScratch(kMonoScratch, 6);
    MergeScratch(kRightScratch, 2);
    MergeScratch(kRightScratch, 7);
    const int32_t n = Window(blockFrames_);
    FillSlot(kMonoScratch, writeOffset_, n);
    FillSlot(kRightScratch, writeOffset_, n);
  }
  writeToScratch_ = false;
  writeState_ = kWritten;
  if (!(stereoContent_ || surroundContent_)) {
    monoContent_ = false;
    stereoContent_ = true;
  }
}

bool InBuffer2_c::BeginSurroundWrite(float** out) {
  if (!out || !usable_ || channels_ < kMaxChannels) return false;
  for (int32_t slot : kChannelSlot)
    if (!slot_[slot]) return false;  // an output the host did not give
  const int32_t o = writeOffset_;
  if (blockFrames_ <= capacity_) {
    const int32_t n = Window(blockFrames_);
    if (monoContent_) {
      Copy(slot_[2] + o, slot_[0] + o, n);
      Copy(slot_[6] + o, slot_[0] + o, n);
      Copy(slot_[7] + o, slot_[0] + o, n);
    } else if (stereoContent_) {
      Copy(slot_[6] + o, slot_[0] + o, n);
      Copy(slot_[7] + o, slot_[2] + o, n);
    }
  }
  if (monoContent_ || stereoContent_) {
    monoContent_ = stereoContent_ = false;
    surroundContent_ = true;
  }
  for (int32_t i = 0; i < kMaxChannels; ++i) out[i] = slot_[kChannelSlot[i]] + o;
  writeToScratch_ = false;
  writeState_ = kSurroundOpen;
  return true;
}

// ---- reading ----------------------------------------------------------------

bool InBuffer2_c::GetMonoReadFull(float** out, bool downmix) {
  if (!out || !usable_ || !slot_[0]) return false;
  const int32_t o = writeOffset_;
  if (stereoContent_ || surroundContent_) {
    if (!downmix || !slot_[kMonoScratch] || !slot_[2]) return false;
    const int32_t n = Window(blockFrames_);
    const float* l = slot_[0] + o;
    const float* r = slot_[2] + o;
    float* m = slot_[kMonoScratch] + o;
    for (int32_t i = 0; i < n; ++i) m[i] = l[i] * 0.5f + r[i] * 0.5f;
    *out = m;
    return true;
  }
  *out = slot_[0] + o;
  return true;
}

bool InBuffer2_c::GetStereoRead(float** left, float** right) {
  if (!left || !right || !usable_ || channels_ < 2 || surroundContent_ || !slot_[0]) return false;
  const int32_t o = writeOffset_;
  if (monoContent_) {
    *left = *right = slot_[0] + o;
    return true;
  }
  if (!slot_[2]) return false;
  *left = slot_[0] + o;
  *right = slot_[2] + o;
  return true;
}

bool InBuffer2_c::GetSurroundRead(float** out) {
  if (!out || !usable_ || channels_ < kMaxChannels) return false;
  for (int32_t slot : kChannelSlot)
    if (!slot_[slot]) return false;
  const int32_t o = writeOffset_;
  float* l = slot_[0] + o;
  float* r = slot_[2] + o;
  out[2] = slot_[4] + o;
  out[3] = slot_[5] + o;
  if (monoContent_) {
    out[0] = out[1] = out[4] = out[5] = l;
  } else if (stereoContent_) {
    out[0] = out[4] = l;
    out[1] = out[5] = r;
  } else {
    out[0] = l;
    out[1] = r;
    out[4] = slot_[6] + o;
    out[5] = slot_[7] + o;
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
  if (!source || source == this || !valid_) return;
  // Both ends hand out pointers at their own offsets: stay inside both.
  const int32_t n = source->Window(Window(frames));
  // A plain copy of more frames than this bus holds copies nothing.
  const bool moves = add || gains || frames <= capacity_;
  auto move = [&](float* to, const float* from) {
    if (!moves) return;
    if (gains)
      add ? MixWithGain(to, from, n, gains) : CopyWithGain(to, from, n, gains);
    else
      add ? Add(to, from, n) : Copy(to, from, n);
  };
  if (asStereo || source->stereoContent_) {
    float *l = nullptr, *r = nullptr, *sl = nullptr, *sr = nullptr;
    // A refused Begin (too few channels) writes and closes nothing.
    if (BeginStereoWrite(&l, &r)) {
      if (source->GetStereoRead(&sl, &sr)) {
        move(l, sl);
        move(r, sr);
      }
      EndStereoWrite();
    }
  } else if (source->surroundContent_) {
    float* d[kMaxChannels] = {};
    float* s[kMaxChannels] = {};
    if (BeginSurroundWrite(d)) {
      if (source->GetSurroundRead(s))
        for (int32_t i = 0; i < kMaxChannels; ++i) move(d[i], s[i]);
      EndSurroundWrite();
    }
  } else if (source->monoContent_) {
    float *d = nullptr, *s = nullptr;
    if (BeginMonoWrite(&d, false)) {
      if (source->GetMonoRead(&s, false)) move(d, s);
      EndMonoWrite();
    }
  }
  if (writeState_ == kNotWritten) writeState_ = source->writeState_;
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
  if (slot < 0 || slot >= slotCount_) return false;
  return !external_ || slot == kMonoScratch || slot == kRightScratch;
}

bool InBuffer2_c::AllocatesSlot(int32_t slot) const {
  // An external bus keeps both scratch slots whatever its layout, so a later
  // layout change (mono, stereo, 5.1) finds them and allocates nothing.
  if (external_) return slot == kMonoScratch || slot == kRightScratch;
  return OwnsSlot(slot);
}

void InBuffer2_c::AllocateChannels() {
  if (capacity_ <= 0) return;
  // Owned memory too small for the capacity: start over.
  if (ownedCapacity_ < capacity_) FreeChannels();
  bool owning = false;
  for (float* p : owned_) owning = owning || p;
  const int32_t capacity = owning ? ownedCapacity_ : capacity_;
  const int32_t extra = FollowsBlock() ? kMaxPiece : 0;
  for (int32_t s = 0; s < kSlots; ++s) {
    if (!AllocatesSlot(s)) continue;
    if (!owned_[s]) {
      DRAVO_ASSERT(!platform::IsAudioThread());
      owned_[s] = new (std::nothrow) float[static_cast<size_t>(capacity + extra + kSpare)]();
    }
    slot_[s] = owned_[s];
  }
  ownedCapacity_ = capacity;
}

void InBuffer2_c::FreeChannels() {
  refillable_ = false;
  for (int32_t s = 0; s < kSlots; ++s) {
    if (!owned_[s]) continue;
    if (slot_[s] == owned_[s]) slot_[s] = nullptr;
    delete[] owned_[s];
    owned_[s] = nullptr;
  }
  ownedCapacity_ = 0;
}

void InBuffer2_c::Validate() {
  bool ok = capacity_ > 0 && channels_ > 0 && template_ != nullptr && ownedCapacity_ >= capacity_;
  for (int32_t s = 0; ok && s < slotCount_; ++s) {
    // An external bus needs its scratch and at least the host's first output;
    // layouts that need a missing output are refused where they are asked for.
    const bool needed = external_ ? (OwnsSlot(s) || s == 0) : true;
    if (needed && !slot_[s]) ok = false;
  }
  valid_ = ok;
  // Until the next BeginBlock has seen the new set-up.
  refillable_ = false;
  Refit();
}

void InBuffer2_c::ClearAll() {
  if (!template_) return;
  for (int32_t s = 0; s < slotCount_; ++s)
    if (OwnsSlot(s)) FillSlot(s, 0, capacity_);
}

void InBuffer2_c::ClearScratch() {
  const int32_t n = usedFrames_;
  if (stereoContent_) FillSlot(kMonoScratch, 0, n);
  if (surroundContent_) {
    FillSlot(kMonoScratch, 0, n);
    FillSlot(kRightScratch, 0, n);
  }
}

void InBuffer2_c::ClearUsed() {
  const int32_t n = usedFrames_;
  if (monoContent_) {
    FillSlot(0, 0, n);
  } else if (stereoContent_) {
    if (monoScratchUsed_) FillSlot(kMonoScratch, 0, n);
    FillSlot(0, 0, n);
    FillSlot(2, 0, n);
  } else if (surroundContent_) {
    if (monoScratchUsed_ || stereoScratchUsed_) FillSlot(kMonoScratch, 0, n);
    if (stereoScratchUsed_) FillSlot(kRightScratch, 0, n);
    for (int32_t slot : kChannelSlot) FillSlot(slot, 0, n);
  }
  // The scratch is clean again (a flag left set would clear it every block).
  monoScratchUsed_ = stereoScratchUsed_ = false;
}

void InBuffer2_c::FillFromTemplate(float* destination, int32_t frames, const float* tmpl) {
  if (!destination || !tmpl) return;
  while (frames > 0) {
    const int32_t run = frames < kTemplateFrames ? frames : kTemplateFrames;
    // Every voice clears a few buses of a short piece: a string copy's start
    // costs more than such a piece, four-float moves do not.
    int32_t i = 0;
    for (; i + 4 <= run; i += 4) _mm_storeu_ps(destination + i, _mm_loadu_ps(tmpl + i));
    for (; i < run; ++i) destination[i] = tmpl[i];
    destination += run;
    frames -= run;
  }
}

// ---- helpers ----------------------------------------------------------------

void InBuffer2_c::Refit() {
  usable_ = valid_ && Fits();
}

bool InBuffer2_c::Fits() const {
  if (writeOffset_ < 0) return false;
  // A bus following the block owns kMaxPiece past the capacity, so any offset
  // below the capacity leaves room for a whole piece.
  if (FollowsBlock()) return writeOffset_ < capacity_;
  return writeOffset_ + blockFrames_ <= capacity_;
}

int32_t InBuffer2_c::Window(int32_t frames) const {
  const int32_t room = capacity_ - writeOffset_;
  if (frames <= 0 || room <= 0) return 0;
  return frames < room ? frames : room;
}

void InBuffer2_c::FillSlot(int32_t slot, int32_t offset, int32_t frames) {
  if (slot < 0 || slot >= kSlots || !slot_[slot] || !template_ || offset < 0) return;
  // Never past the capacity of the slot (owned) or of the host's block (external).
  if (offset + frames > capacity_) frames = capacity_ - offset;
  FillFromTemplate(slot_[slot] + offset, frames, template_);
}

void InBuffer2_c::MergeScratch(int32_t scratch, int32_t to) {
  if (!slot_[scratch] || !slot_[to]) return;
  Add(slot_[to] + writeOffset_, slot_[scratch] + writeOffset_, Window(blockFrames_));
}

const bool InBuffer2_c::kWideRefill = platform::ProcessorHasAvx();

__attribute__((target("avx"))) void InBuffer2_c::RefillRunsWide(float* to, const float* from, int32_t frames) {
  DRAVO_ASSERT(frames >= 8);
  int32_t i = frames - 16;
  for (; i > 0; i -= 16) {
    _mm256_storeu_ps(to + i, _mm256_loadu_ps(from + i));
    _mm256_storeu_ps(to + i + 8, _mm256_loadu_ps(from + i + 8));
  }
  // Frames 0 up to i + 16 (1 to 16 of them) are left, and the piece holds
  // at least 8.
  const int32_t left = i + 16;
  _mm256_storeu_ps(to, _mm256_loadu_ps(from));
  if (left > 8) _mm256_storeu_ps(to + left - 8, _mm256_loadu_ps(from + left - 8));
}
