#pragma once
// InBuffer2_c: a named audio bus of one to six channels (mono, stereo, 5.1) that
// carries one block between modules, voices, effects and the host outputs.
//
// Writers and readers ask for the layout they work in; the bus remembers the
// layout of what it holds (its content) and converts on the way: a mono write
// into stereo content goes to a scratch slot that the end of the write adds to
// both sides, a mono read of stereo content averages, and so on. Content only
// grows (nothing -> mono -> stereo -> surround) until the next BeginBlock.
//
// Clearing copies a 256-float template (the near-silent SilenceTemplate, or
// UnityTable for modulation buses) so buffers never hold exact zeros.
//
// Channel slots: 0 L (or mono), 1 mono scratch / left of the stereo scratch,
// 2 R, 3 right of the stereo scratch, 4 C, 5 Lfe, 6 LS, 7 RS.
//
// An external bus (the output bus) does not own its main channels: they point
// at the host's output buffers. It owns only its scratch slots.
//
// Real-time rules: memory is allocated only by Create, AttachExternal and
// Resize, which run outside the audio thread (setup, setBlockSize; the output
// bus is sized from the host's block size). Everything else allocates nothing
// and never touches owned memory beyond what was allocated: a bus whose offset
// follows the block refuses to hand out pointers once the offset passes the
// capacity, so a host block larger than announced cannot overrun.

#include <xmmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/os/Assert.h"

class InBuffer2_c {
 public:
  static constexpr int32_t kMaxChannels = 6;
  static constexpr int32_t kSlots = 8;
  // Spare floats behind every owned channel.
  static constexpr int32_t kSpare = 5;
  // Largest render piece. A bus whose offset follows the block owns this much
  // more, so a piece written at any offset up to the capacity stays inside.
  static constexpr int32_t kMaxPiece = 256;
  // Length of the clearing template.
  static constexpr int32_t kTemplateFrames = 256;
  // Write states.
  static constexpr int32_t kNotWritten = 0;
  static constexpr int32_t kMonoOpen = 1;
  static constexpr int32_t kStereoOpen = 2;
  static constexpr int32_t kSurroundOpen = 3;
  static constexpr int32_t kWritten = 4;
  // IsSilent counts anything at or below this magnitude as silence.
  static constexpr float kSilenceLevel = 0.001f;

  InBuffer2_c();
  virtual ~InBuffer2_c();
  InBuffer2_c(const InBuffer2_c&) = delete;
  InBuffer2_c& operator=(const InBuffer2_c&) = delete;

  // ---- set-up (never on the audio thread, except a re-attach that fits the
  // scratch already owned: that one allocates nothing) ----
  virtual void AttachExternal(const char* name, int32_t capacity, int32_t channels, const float* tmpl);
  virtual void Create(const char* name, int32_t capacity, int32_t channels, const float* tmpl, bool clearPerVoice,
                      bool clearPerPiece);
  virtual void Resize(int32_t capacity);
  // Outside channel i (L, R, C, Lfe, LS, RS order) into slot 0, 2, 4, 5, 6, 7.
  // Audio-thread safe; a null pointer makes layouts needing that channel refused.
  virtual void SetChannelPointers(float* const* pointers);
  virtual int32_t GetChannelCount();
  virtual void CopyLeftToRight(int32_t frames);

  // ---- per block ----
  virtual void BeginBlock(int32_t frames);
  // What the module table's restarts call: BeginBlock's result. Every voice
  // restarts every voice bus while it writes only a few of them, so an owned
  // bus nobody wrote since it began a piece of this length costs a few loads.
  // One written in a single layout without scratch, nearly every restarted
  // bus, is refilled here with a few vector moves, where the call chain to
  // the fill costs several times that. Everything else takes BeginBlock.
  void Restart(int32_t frames) {
    if (refillable_ && blockFrames_ == frames) {
      if (writeState_ == kNotWritten) return;
      if (monoContent_) {
        Refill(slot_[0], frames);
      } else if (stereoContent_) {
        Refill(slot_[0], frames);
        Refill(slot_[2], frames);
      } else if (surroundContent_) {
        return BeginBlock(frames);
      }
      monoContent_ = stereoContent_ = false;
      writeState_ = kNotWritten;
      return;
    }
    BeginBlock(frames);
  }
  // Restart of a bus the caller found written (GetWriteState() is not
  // kNotWritten) and that last began a piece of this length (GetBlockFrames()),
  // for the module table's walk over what a voice wrote, in a piece of 8
  // frames or more: Restart's result. Its mono refill, nearly every one,
  // goes in whole 8-frame runs, two overlapping where the piece is no
  // multiple of 8 (the same template frames land where they already are),
  // which saves the tails' tests.
  // Measured by bench_shell_bus BM_MixStereoPiece.
  void RestartWritten(int32_t frames) {
    DRAVO_ASSERT(frames >= 8 && blockFrames_ == frames);
    if (refillable_ && monoContent_) {
      RefillRuns(slot_[0], frames);
      monoContent_ = stereoContent_ = false;
      writeState_ = kNotWritten;
      return;
    }
    RestartOutOfLine(frames);
  }
  // Restart, kept out of line for the calls above (also where a unity build
  // could take it in: the table's walk then tests a bus's write state
  // without keeping it for the full restart).
  __attribute__((noinline)) void RestartOutOfLine(int32_t frames);
  virtual void MixFrom(InBuffer2_c* source, int32_t frames, bool asStereo, const float* gains);
  virtual void CopyFrom(InBuffer2_c* source, int32_t frames, bool asStereo, const float* gains);
  virtual bool AdvanceOffset(int32_t frames);
  virtual void ResetOffset();
  virtual void AddToStereo(float* left, float* right, int32_t frames);
  virtual void StereoToMono(bool average);
  virtual bool IsSilent();

  // ---- writing and reading; pointers include the write offset ----
  // The calls every module makes each piece take their common case (the
  // bus's own channels, no conversion, no scratch) in line, a few tests and
  // stores where a call costs thirty instructions; everything else goes to
  // the full form, which they match exactly.
  // Measured by bench_shell_bus BM_MixStereoPiece.
  bool BeginMonoWrite(float** out, bool direct) {
    if (out && usable_ && !direct && !stereoContent_ && !surroundContent_ && slot_[0]) {
      *out = slot_[0] + writeOffset_;
      writeToScratch_ = false;
      writeState_ = kMonoOpen;
      return true;
    }
    return BeginMonoWriteFull(out, direct);
  }
  bool BeginStereoWrite(float** left, float** right) {
    if (left && right && usable_ && channels_ >= 2 && !monoContent_ && !surroundContent_ && slot_[0] && slot_[2]) {
      *left = slot_[0] + writeOffset_;
      *right = slot_[2] + writeOffset_;
      writeToScratch_ = false;
      writeState_ = kStereoOpen;
      return true;
    }
    return BeginStereoWriteFull(left, right);
  }
  // BeginStereoWrite's in-line case alone: false, with nothing begun, where
  // BeginStereoWrite would take the full form (a caller that pairs two
  // writes refuses the pair before either begins).
  // A usable bus is valid and so has slot 0 (SlotZero): only slot 2 is
  // tested.
  bool BeginDirectStereoWrite(float** left, float** right) {
    DRAVO_ASSERT(!valid_ || slot_[0]);
    if (!usable_ || channels_ < 2 || (ContentFlags() & (kMonoFlag | kSurroundFlag)) != 0 || !slot_[2]) return false;
    *left = SlotZero();
    *right = slot_[2] + writeOffset_;
    writeToScratch_ = false;
    writeState_ = kStereoOpen;
    return true;
  }
  // out receives six pointers: L, R, C, Lfe, LS, RS.
  virtual bool BeginSurroundWrite(float** out);
  // BeginSurroundWrite of a bus holding no content or 5.1 content (the
  // output bus under the effect panners, every piece), in line: false, with
  // nothing begun, where BeginSurroundWrite would convert or refuse.
  bool DirectSurroundWrite(float** out) {
    if (!usable_ || channels_ < kMaxChannels || monoContent_ || stereoContent_) return false;
    if (!slot_[0] || !slot_[2] || !slot_[4] || !slot_[5] || !slot_[6] || !slot_[7]) return false;
    const int32_t o = writeOffset_;
    out[0] = slot_[0] + o;
    out[1] = slot_[2] + o;
    out[2] = slot_[4] + o;
    out[3] = slot_[5] + o;
    out[4] = slot_[6] + o;
    out[5] = slot_[7] + o;
    writeToScratch_ = false;
    writeState_ = kSurroundOpen;
    return true;
  }
  bool GetMonoRead(float** out, bool downmix) {
    if (out && usable_ && !stereoContent_ && !surroundContent_ && slot_[0]) {
      *out = slot_[0] + writeOffset_;
      return true;
    }
    return GetMonoReadFull(out, downmix);
  }
  // GetMonoRead's in-line case alone, changing nothing: the pointer, or null
  // where GetMonoRead would take the full form (stereo or surround content,
  // an unusable bus).
  const float* DirectMonoRead() const {
    DRAVO_ASSERT(!valid_ || slot_[0]);
    if (!usable_ || (ContentFlags() & (kStereoFlag | kSurroundFlag)) != 0) return nullptr;
    return SlotZero();
  }
  virtual bool GetStereoRead(float** left, float** right);
  // GetStereoRead of a bus holding stereo content, in line (an effect's
  // input, every piece): false, with nothing read, for other content or
  // where GetStereoRead would refuse.
  bool StereoContentRead(float** left, float** right) const {
    if (!stereoContent_ || !usable_ || channels_ < 2 || !slot_[0] || !slot_[2]) return false;
    *left = slot_[0] + writeOffset_;
    *right = slot_[2] + writeOffset_;
    return true;
  }
  virtual bool GetSurroundRead(float** out);
  void EndMonoWrite() {
    if (valid_ && !writeToScratch_) {
      writeState_ = kWritten;
      if (!HasContent()) monoContent_ = true;
      return;
    }
    EndMonoWriteFull();
  }
  void EndStereoWrite() {
    if (EndsStereoWriteInLine()) {
      EndStereoWriteInLine();
      return;
    }
    EndStereoWriteFull();
  }
  // EndStereoWrite's in-line case, for a caller that ends several writes
  // and asks first whether all of them take it (no call left among them).
  bool EndsStereoWriteInLine() const { return valid_ && !writeToScratch_; }
  void EndStereoWriteInLine() {
    DRAVO_ASSERT(EndsStereoWriteInLine());
    writeState_ = kWritten;
    if (!(stereoContent_ || surroundContent_)) {
      monoContent_ = false;
      stereoContent_ = true;
    }
  }
  // In line and not virtual: the effect panners end a surround write on
  // the output bus every piece, and no bus ends it otherwise.
  void EndSurroundWrite() {
    if (!valid_) return;
    monoContent_ = stereoContent_ = false;
    surroundContent_ = true;
    writeToScratch_ = false;
    writeState_ = kWritten;
  }
  // A mono write the bus takes without conversion (no stereo or surround
  // content), begun and ended in one: its end only sets flags, so ending it
  // before the caller writes changes nothing. The pointer, or null where
  // BeginMonoWrite would take the full form; the caller then takes the
  // Begin/End pair, which gives the same pointer on a bus ended here.
  float* OpenEndedMonoWrite() {
    if (!usable_ || stereoContent_ || surroundContent_ || !slot_[0]) return nullptr;
    writeToScratch_ = false;
    writeState_ = kWritten;
    monoContent_ = true;
    return slot_[0] + writeOffset_;
  }
  // The mono content's samples for a reader that takes them as they are:
  // the pointer, or null where there is no mono content or GetMonoRead
  // would take the full form. The content flags exclude each other, so
  // mono content leaves nothing to mix down, and the reader needs no
  // pointer of its own on the stack.
  const float* MonoContent() const {
    if (!usable_ || !monoContent_ || !slot_[0]) return nullptr;
    return slot_[0] + writeOffset_;
  }
  // A mono write over mono content that reads where it writes (a module
  // reshaping a voice's signal in place): the pointer, the write already
  // ended, or null where BeginMonoWrite would refuse or there is no mono
  // content. The content flags exclude each other, so mono content leaves
  // nothing to convert, and ending the write first saves the second pass
  // over the same flags.
  // Measured by bench_shell_bus BM_MonoIntoSurroundPiece.
  float* RewriteMono() {
    if (!usable_ || !monoContent_ || !slot_[0]) return nullptr;
    writeToScratch_ = false;
    writeState_ = kWritten;
    return slot_[0] + writeOffset_;
  }

  // The voice's own buses in the state a piece finds them in nearly every
  // time, told by one compare of all eight flags (valid_ to
  // stereoScratchUsed_) instead of a test per flag: each call gives null
  // where the bus is in any other state, even one the call above it would
  // take (an external bus, a scratch in use), and the caller then takes
  // that call. A valid bus always has slot 0 (Validate), so none of them
  // tests the pointer.
  // MonoContent of an owned bus holding mono content.
  const float* OwnedMonoContent() const {
    if (FlagWord() != kOwnedMono) return nullptr;
    return SlotZero();
  }
  // RewriteMono of an owned bus holding mono content.
  float* RewriteOwnedMono() {
    if (FlagWord() != kOwnedMono) return nullptr;
    writeToScratch_ = false;
    writeState_ = kWritten;
    return SlotZero();
  }
  // OpenEndedMonoWrite of an owned bus holding no content.
  float* OpenEndedWriteOfEmpty() {
    if (FlagWord() != kOwnedEmpty) return nullptr;
    writeToScratch_ = false;
    writeState_ = kWritten;
    monoContent_ = true;
    return SlotZero();
  }

  // destination[i] (+)= source[i] x gains[i / 8]: one gain per 8 frames, the
  // control-stream rate.
  virtual void MixWithGain(float* destination, const float* source, int32_t frames, const float* gains);
  virtual void CopyWithGain(float* destination, const float* source, int32_t frames, const float* gains);

  // ---- memory and clearing ----
  virtual void AllocateChannels();
  virtual void FreeChannels();
  virtual void ClearAll();
  virtual void ClearScratch();
  virtual void ClearUsed();
  virtual void Validate();

  // Copies tmpl (kTemplateFrames floats) into destination in runs of 256.
  static void FillFromTemplate(float* destination, int32_t frames, const float* tmpl);

  // ---- plain accessors ----
  const char* GetName() const { return name_; }
  bool IsValid() const { return valid_; }
  bool IsExternal() const { return external_; }
  bool ClearsPerVoice() const { return clearPerVoice_; }
  bool ClearsPerPiece() const { return clearPerPiece_; }
  // The write offset follows the pieces of a block (AdvanceOffset moves it).
  bool FollowsBlock() const { return external_ || !(clearPerVoice_ || clearPerPiece_); }
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetSlotCount() const { return slotCount_; }
  int32_t GetWriteState() const { return writeState_; }
  // GetWriteState() != kNotWritten, told by the state's low byte (every
  // state fits in it): one compare with memory, where the whole state takes
  // a load and a test, for the table's walk over the voice buses.
  bool IsWritten() const {
    static_assert(std::endian::native == std::endian::little && kNotWritten == 0 && kWritten < 256);
    DRAVO_ASSERT(writeState_ >= kNotWritten && writeState_ <= kWritten);
    unsigned char low;
    std::memcpy(&low, &writeState_, 1);
    return low != 0;
  }
  int32_t GetBlockFrames() const { return blockFrames_; }
  int32_t GetUsedFrames() const { return usedFrames_; }
  int32_t GetWriteOffset() const { return writeOffset_; }
  bool HasMonoContent() const { return monoContent_; }
  bool HasStereoContent() const { return stereoContent_; }
  bool HasSurroundContent() const { return surroundContent_; }
  bool HasContent() const { return monoContent_ || stereoContent_ || surroundContent_; }
  const float* GetTemplate() const { return template_; }
  // Raw slot (0..7), null when absent; for tests and diagnostics.
  float* GetSlot(int32_t slot) const { return slot >= 0 && slot < kSlots ? slot_[slot] : nullptr; }

 private:
  // The template's first frames into a slot of an owned, valid bus (never
  // null there); frames <= kTemplateFrames.
  void Refill(float* to, int32_t frames) const {
    const float* from = template_;
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
      _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
      _mm_storeu_ps(to + i + 4, _mm_loadu_ps(from + i + 4));
    }
    for (; i + 4 <= frames; i += 4) _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
    for (; i < frames; ++i) to[i] = from[i];
  }
  // Refill for 8 <= frames <= kTemplateFrames: 8-frame runs down from the
  // piece's end, the first run at 0 overlapping the last where the piece is
  // no multiple of 8.
  void RefillRuns(float* to, int32_t frames) const {
    if (kWideRefill) return RefillRunsWide(to, template_, frames);
    const float* from = template_;
    int32_t i = frames - 8;
    do {
      _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
      _mm_storeu_ps(to + i + 4, _mm_loadu_ps(from + i + 4));
      i -= 8;
    } while (i > 0);
    _mm_storeu_ps(to, _mm_loadu_ps(from));
    _mm_storeu_ps(to + 4, _mm_loadu_ps(from + 4));
  }
  // Where the processor has AVX (read once at start-up, false before):
  // RefillRuns in runs of 16 frames, two vectors of eight, down from the
  // piece's end; the 1 to 16 frames left at its start go as the first eight
  // and the eight before the runs, overlapping what is already in place.
  // Called, not inlined: its callers are baseline code.
  static const bool kWideRefill;
  static void RefillRunsWide(float* to, const float* from, int32_t frames);
  // FlagWord's values: byte i the i-th flag from valid_ in memory order
  // (valid_, usable_, external_, monoContent_, then the other content and
  // scratch flags), each 0 or 1.
  static constexpr uint64_t kOwnedMono = 0x01'00'01'01;
  static constexpr uint64_t kOwnedEmpty = 0x00'00'01'01;
  // Slot 0 at the write offset of a valid bus, which is never null: the
  // callers above need not test what they hand out.
  float* SlotZero() const {
    float* const p = slot_[0] + writeOffset_;
    if (p == nullptr) __builtin_unreachable();
    return p;
  }
  // Bytes 2 to 5 of FlagWord (external_ and the three content flags) as one
  // word, so that a test of any of them is one instruction.
  // Measured by bench_shell_bus BM_MixStereoPiece.
  static constexpr uint32_t kMonoFlag = 0xFFu << 8;
  static constexpr uint32_t kStereoFlag = 0xFFu << 16;
  static constexpr uint32_t kSurroundFlag = 0xFFu << 24;
  uint32_t ContentFlags() const {
    static_assert(std::endian::native == std::endian::little);
    DRAVO_ASSERT(FlagAt(&monoContent_) == FlagAt(&external_) + 1 && FlagAt(&stereoContent_) == FlagAt(&external_) + 2 &&
                 FlagAt(&surroundContent_) == FlagAt(&external_) + 3);
    uint32_t word;
    std::memcpy(&word, &external_, sizeof word);
    return word;
  }
  // A flag's byte in FlagWord.
  uintptr_t FlagAt(const bool* flag) const {
    return reinterpret_cast<uintptr_t>(flag) - reinterpret_cast<uintptr_t>(&valid_);
  }
  uint64_t FlagWord() const {
    static_assert(std::endian::native == std::endian::little);
    DRAVO_ASSERT(FlagAt(&usable_) == 1 && FlagAt(&external_) == 2 && FlagAt(&monoContent_) == 3 &&
                 FlagAt(&stereoContent_) == 4 && FlagAt(&surroundContent_) == 5 && FlagAt(&stereoScratchUsed_) == 7);
    DRAVO_ASSERT(!valid_ || slot_[0]);
    uint64_t word;
    std::memcpy(&word, &valid_, sizeof word);
    return word;
  }
  // The whole of each in-line call above.
  bool BeginMonoWriteFull(float** out, bool direct);
  bool BeginStereoWriteFull(float** left, float** right);
  bool GetMonoReadFull(float** out, bool downmix);
  void EndMonoWriteFull();
  void EndStereoWriteFull();
  // Frames a call may touch from the write offset; 0 when the window would
  // pass the capacity.
  int32_t Window(int32_t frames) const;
  bool Fits() const;
  // usable_ = valid_ && Fits(), renewed wherever either can change (Validate,
  // BeginBlock, the offset calls): every read and write asks, so they test
  // one flag instead of the capacity arithmetic.
  void Refit();
  bool OwnsSlot(int32_t slot) const;
  bool AllocatesSlot(int32_t slot) const;
  void FillSlot(int32_t slot, int32_t offset, int32_t frames);
  void MergeScratch(int32_t scratch, int32_t to);
  void MoveInto(InBuffer2_c* source, int32_t frames, bool asStereo, const float* gains, bool add);

  const char* name_;
  bool clearPerVoice_ = false;
  bool clearPerPiece_ = false;
  const float* template_ = nullptr;
  int32_t channels_ = 0;
  int32_t slotCount_ = 0;
  int32_t capacity_ = 0;
  int32_t writeState_ = kNotWritten;
  // From valid_ to stereoScratchUsed_ one word of flags (FlagWord): keep
  // them together and in this order.
  bool valid_ = false;
  bool usable_ = false;
  bool external_ = false;
  bool monoContent_ = false;
  bool stereoContent_ = false;
  bool surroundContent_ = false;
  bool monoScratchUsed_ = false;
  bool stereoScratchUsed_ = false;
  // What Restart's refill needs, as the last BeginBlock left it: an owned,
  // valid bus at offset 0, the used length the block's and within the
  // template, no scratch in use. Whatever could take one of these away
  // (set-up, an offset move, a write to the scratch) clears it.
  bool refillable_ = false;
  int32_t blockFrames_ = 0;
  int32_t usedFrames_ = 0;
  int32_t writeOffset_ = 0;
  float* slot_[kSlots] = {};

  // Owned memory behind slot_, with the capacity it was made for (an external
  // re-attach reuses scratch that is already large enough).
  float* owned_[kSlots] = {};
  int32_t ownedCapacity_ = 0;
  // The open mono or stereo write was handed the scratch (merge at its end).
  bool writeToScratch_ = false;

 public:
  // ---- a ladder pair's four buses, asked at once ----
  // The state a voice's filter pair finds its buses in nearly every piece:
  // two owned inputs holding mono content, two owned outputs of two
  // channels or more holding stereo content, told by one compare of each
  // bus's flags (FlagWord) where DirectMonoRead and BeginDirectStereoWrite
  // test flag by flag. False for any other state, even one those calls
  // take; the caller then takes them.
  static bool MonoInStereoOut(const InBuffer2_c& inA, const InBuffer2_c& inB, const InBuffer2_c& outA,
                              const InBuffer2_c& outB) {
    constexpr uint64_t kNotStereo = ~(kOwnedStereo ^ kOwnedEmpty);
    return inA.FlagWord() == kOwnedMono && inB.FlagWord() == kOwnedMono &&
           (outA.FlagWord() & kNotStereo) == kOwnedEmpty && (outB.FlagWord() & kNotStereo) == kOwnedEmpty &&
           outA.channels_ >= 2 && outB.channels_ >= 2;
  }
  // DirectMonoRead of an input MonoInStereoOut accepted.
  const float* ReadOfOwnedMono() const {
    DRAVO_ASSERT(FlagWord() == kOwnedMono);
    return SlotZero();
  }
  // BeginDirectStereoWrite of an output MonoInStereoOut accepted.
  void BeginWriteOfOwnedStereo(float** left, float** right) {
    DRAVO_ASSERT((FlagWord() == kOwnedStereo || FlagWord() == kOwnedEmpty) && channels_ >= 2 && slot_[2]);
    const int32_t o = writeOffset_;
    *left = slot_[0] + o;
    *right = slot_[2] + o;
    writeToScratch_ = false;
    writeState_ = kStereoOpen;
  }
  // EndStereoWrite of a write BeginDirectStereoWrite (or the call above)
  // began, with nothing written to the bus since: the begin left neither
  // mono nor surround content and no scratch, so the end is two stores.
  void EndWriteBegunInPlace() {
    DRAVO_ASSERT(EndsStereoWriteInLine() && !monoContent_ && !surroundContent_);
    writeState_ = kWritten;
    stereoContent_ = true;
  }

 private:
  static constexpr uint64_t kOwnedStereo = 0x01'00'00'01'01;
};
